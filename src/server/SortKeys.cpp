/*
 * Holds the sort keys of a list's rows and converts them between decimal text, PostgreSQL's binary
 * numeric and a compact form. Each row has one 64-bit entry: a whole number below 10^18 itself, or
 * the Text bit with an index into m_texts. All the ways of appending end in one of these two
 * forms, so comparisons can take whole numbers directly and turn to text only when one side needs
 * it. Searching relies on ascending keys, which appending does not check; ascending() tells
 * whether they are.
 */
#include "SortKeys.h"

#include <QtEndian>

#include <algorithm>

namespace Server {

namespace {

// The largest whole key kept in eight bytes: eighteen digits.
constexpr quint64 WholeLimit = 1000000000000000000ULL;

// Eighteen digits stay below 10^18 and so clear of the Text bit. A sign or a point is no digit, so
// "-5" and "1536.5" give nothing and are kept as text.
std::optional<quint64> wholeOf(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint64(c - '0');
    }
    return value;
}

// Views into the text that was split, valid only while that text lives.
struct Parts {
    bool negative = false;
    QByteArrayView whole;
    QByteArrayView fraction;
};

// Splits without checking: "-12.50" gives negative, "12" and "50". "5" and "5." both give an empty
// fraction, so a caller who must tell them apart has to look for the point.
Parts partsOf(QByteArrayView text)
{
    Parts parts;
    if (text.startsWith('-')) {
        parts.negative = true;
        text = text.sliced(1);
    }
    const qsizetype point = text.indexOf('.');
    parts.whole = point < 0 ? text : text.first(point);
    parts.fraction = point < 0 ? QByteArrayView() : text.sliced(point + 1);
    return parts;
}

// Needs normalised parts. Without leading zeros the longer whole part is the larger, so "9" is
// below "10"; fractions compare digit by digit from the point, so "25" is below "5".
int compareMagnitude(const Parts& a, const Parts& b)
{
    if (a.whole.size() != b.whole.size())
        return a.whole.size() < b.whole.size() ? -1 : 1;
    if (const int order = a.whole.compare(b.whole); order != 0)
        return order < 0 ? -1 : 1;
    const int order = a.fraction.compare(b.fraction);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

QByteArray SortKeys::text(int position) const
{
    const quint64 key = m_keys[size_t(position)];
    return key & Text ? m_texts[size_t(key & ~Text)] : QByteArray::number(key);
}

void SortKeys::appendWhole(quint64 key)
{
    if (key < WholeLimit) {
        m_keys.push_back(key);
        return;
    }
    // The index is taken before the text is added, so it names the place the text is about to get.
    m_keys.push_back(Text | quint64(m_texts.size()));
    m_texts.push_back(QByteArray::number(key));
}

bool SortKeys::append(QByteArrayView decimal)
{
    // Text that is no number leaves the keys as they were.
    std::optional<QByteArray> normal = Normalise(decimal);
    if (!normal)
        return false;
    if (const std::optional<quint64> whole = wholeOf(*normal)) {
        m_keys.push_back(*whole);
        return true;
    }
    m_keys.push_back(Text | quint64(m_texts.size()));
    m_texts.push_back(std::move(*normal));
    return true;
}

bool SortKeys::appendBinary(QByteArrayView numeric)
{
    // The everyday key, a positive whole number below 10^16, without text.
    if (numeric.size() >= 8) {
        // Eight bytes of header come first: the count of groups, the weight of the first group,
        // the sign and the display scale, each 16 bits with the high byte first. The scale is not
        // read, as it only governs trailing zeros.
        const int count = qFromBigEndian<qint16>(numeric.data());
        const int weight = qFromBigEndian<qint16>(numeric.data() + 2);
        const quint16 sign = qFromBigEndian<quint16>(numeric.data() + 4);
        // A weight of at least count - 1 means that no group stands after the point, and a weight
        // of at most 3 keeps the value below 10^16.
        if (sign == 0 && count >= 0 && count <= 4 && weight <= 3 && weight >= count - 1 &&
            numeric.size() == 8 + 2 * qsizetype(count)) {
            quint64 value = 0;
            bool sound = true;
            // Zero groups at the end are not sent: 30000 comes as the single group 3 with weight
            // 1, and the missing group counts as 0, giving 3 * 10000 + 0.
            for (int exponent = weight, i = 0; exponent >= 0; --exponent, ++i) {
                const int group = i < count ? qFromBigEndian<qint16>(numeric.data() + 8 + 2 * i) : 0;
                sound = sound && group >= 0 && group <= 9999;
                value = value * 10000 + quint64(group);
            }
            if (sound) {
                m_keys.push_back(value);
                return true;
            }
        }
    }
    const std::optional<QByteArray> text = FromBinary(numeric);
    return text && append(*text);
}

void SortKeys::appendFrom(const SortKeys& other, int position)
{
    const quint64 key = other.m_keys[size_t(position)];
    if (!(key & Text)) {
        m_keys.push_back(key);
        return;
    }
    // An index is good only within its own m_texts, so the text is copied and gets a new one here.
    m_keys.push_back(Text | quint64(m_texts.size()));
    m_texts.push_back(other.m_texts[size_t(key & ~Text)]);
}

// Expects whole to be wholeOf(key), worked out once by the caller so that a search does not parse
// the key again at each step.
int SortKeys::compareAt(int position, QByteArrayView key, std::optional<quint64> whole) const
{
    const quint64 here = m_keys[size_t(position)];
    if (!(here & Text) && whole)
        return here < *whole ? -1 : here > *whole ? 1 : 0;
    return Compare(text(position), key);
}

// The key must be normalised and the stored keys ascending. Among 1024, 2048 and 3072, "1536.5"
// gives 1 and "4000" gives 3, which is count().
int SortKeys::lowerBound(QByteArrayView key) const
{
    const std::optional<quint64> whole = wholeOf(key);
    int low = 0;
    int high = count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (compareAt(middle, key, whole) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int SortKeys::find(QByteArrayView key) const
{
    const int at = lowerBound(key);
    return at < count() && compareAt(at, key, wholeOf(key)) == 0 ? at : -1;
}

// Equal neighbours fail too; no keys or a single one pass.
bool SortKeys::ascending() const
{
    for (int i = 1; i < count(); ++i)
        if (Compare(*this, i - 1, *this, i) >= 0)
            return false;
    return true;
}

int SortKeys::Compare(const SortKeys& a, int i, const SortKeys& b, int j)
{
    const quint64 x = a.m_keys[size_t(i)];
    const quint64 y = b.m_keys[size_t(j)];
    if (!(x & Text) && !(y & Text))
        return x < y ? -1 : x > y ? 1 : 0;
    return Compare(a.text(i), b.text(j));
}

std::optional<QByteArray> SortKeys::Normalise(QByteArrayView decimal)
{
    Parts parts = partsOf(decimal);
    // Refuses "", "-" and ".", which hold no digit at all.
    if (parts.whole.isEmpty() && parts.fraction.isEmpty())
        return std::nullopt;
    const auto digits = [](QByteArrayView text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // A second point ends up in the fraction and fails as no digit. "5." is refused, while ".5"
    // passes and becomes "0.5".
    if (!digits(parts.whole) || !digits(parts.fraction) ||
        (decimal.contains('.') && parts.fraction.isEmpty()))
        return std::nullopt;
    while (parts.whole.size() > 1 && parts.whole.front() == '0')
        parts.whole = parts.whole.sliced(1);
    while (!parts.fraction.isEmpty() && parts.fraction.back() == '0')
        parts.fraction.chop(1);
    QByteArray normal;
    // Zero loses its sign, so "-0.00" and "0" become the same text and compare as equal. Other
    // numbers keep it: "-007.50" becomes "-7.5".
    const bool zero = (parts.whole.isEmpty() || parts.whole == "0") && parts.fraction.isEmpty();
    if (parts.negative && !zero)
        normal.append('-');
    normal.append(parts.whole.isEmpty() ? QByteArrayView("0") : parts.whole);
    if (!parts.fraction.isEmpty())
        normal.append('.').append(parts.fraction);
    return normal;
}

int SortKeys::Compare(QByteArrayView a, QByteArrayView b)
{
    const Parts x = partsOf(a);
    const Parts y = partsOf(b);
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
    // Between two negatives the larger magnitude is the lower number, so the order is turned
    // round: -3 comes before -2.
    const int order = compareMagnitude(x, y);
    return x.negative ? -order : order;
}

std::optional<QByteArray> SortKeys::FromBinary(QByteArrayView bytes)
{
    if (bytes.size() < 8)
        return std::nullopt;
    const int count = qFromBigEndian<qint16>(bytes.data());
    const int weight = qFromBigEndian<qint16>(bytes.data() + 2);
    const quint16 sign = qFromBigEndian<quint16>(bytes.data() + 4);
    if (count < 0 || bytes.size() != 8 + 2 * qsizetype(count) || (sign != 0 && sign != 0x4000))
        return std::nullopt;
    std::vector<int> groups(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        groups[size_t(i)] = qFromBigEndian<qint16>(bytes.data() + 8 + 2 * i);
        if (groups[size_t(i)] < 0 || groups[size_t(i)] > 9999)
            return std::nullopt;
    }
    // Groups of four digits: the first stands at 10000^weight.
    QByteArray whole;
    // The first group goes in as it is, later ones padded to four digits: 12345.5 comes as 1, 2345
    // and 5000 with weight 1, so the whole part is "1" followed by "2345".
    for (int exponent = weight, i = 0; exponent >= 0; --exponent, ++i) {
        const int group = i < count ? groups[size_t(i)] : 0;
        whole.append(whole.isEmpty() ? QByteArray::number(group)
                                     : QByteArray::number(group).rightJustified(4, '0'));
    }
    QByteArray fraction;
    // A weight below -1 leaves empty groups after the point: 0.00005 is the group 5000 with weight
    // -2, so i starts at -1 and gives "0000" before "5000". Normalise() then drops the trailing
    // zeros.
    for (int exponent = -1; exponent >= weight - count + 1; --exponent) {
        const int i = weight - exponent;
        const int group = i >= 0 && i < count ? groups[size_t(i)] : 0;
        fraction.append(QByteArray::number(group).rightJustified(4, '0'));
    }
    QByteArray text = sign == 0x4000 ? QByteArray("-") : QByteArray();
    text.append(whole.isEmpty() ? QByteArray("0") : whole);
    if (!fraction.isEmpty())
        text.append('.').append(fraction);
    return Normalise(text);
}

} // namespace Server
