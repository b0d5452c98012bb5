#include "CsvReader.h"

#include "core/files/Cp1252.h"

#include <QStringDecoder>

#include <array>
#include <map>

namespace {

constexpr int LinesLookedAt = 100;
constexpr std::array<char16_t, 3> Separators = {u';', u'\t', u','};

bool hasHighByte(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

// Whether bytes are well-formed UTF-8 (the structure alone: what tells a
// UTF-8 file from a Windows-1252 one).
bool validUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        if ((*p & 0xE0) == 0xC0 && *p >= 0xC2)
            more = 1;
        else if ((*p & 0xF0) == 0xE0)
            more = 2;
        else if ((*p & 0xF8) == 0xF0 && *p <= 0xF4)
            more = 3;
        else
            return false;
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += more + 1;
    }
    return true;
}

char16_t unit(char c)
{
    return static_cast<unsigned char>(c);
}

char16_t unit(QChar c)
{
    return c.unicode();
}

// The separators of each of the first lines, outside quotes.
template <class View> std::vector<std::array<int, 3>> countsPerLine(View text)
{
    std::vector<std::array<int, 3>> lines;
    std::array<int, 3> counts{};
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size() && int(lines.size()) < LinesLookedAt; ++i) {
        const char16_t c = unit(text[i]);
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u'\n' || c == u'\r')) {
            if (any)
                lines.push_back(counts);
            counts = {};
            any = false;
            if (c == u'\r' && i + 1 < text.size() && unit(text[i + 1]) == u'\n')
                ++i;
            continue;
        } else if (!quoted) {
            for (size_t s = 0; s < Separators.size(); ++s)
                counts[s] += c == Separators[s] ? 1 : 0;
        }
        any = true;
    }
    if (any && int(lines.size()) < LinesLookedAt)
        lines.push_back(counts);
    return lines;
}

template <class View> QChar findSeparator(View text)
{
    const std::vector<std::array<int, 3>> lines = countsPerLine(text);
    int best = 0;
    int bestScore = 0;
    for (size_t s = 0; s < Separators.size(); ++s) {
        // Lines that have the count most lines have, when it is not zero.
        std::map<int, int> lineCounts;
        for (const auto& counts : lines) {
            if (counts[s] > 0)
                ++lineCounts[counts[s]];
        }
        int score = 0;
        for (const auto& [count, howMany] : lineCounts)
            score = std::max(score, howMany);
        if (score > bestScore) {
            bestScore = score;
            best = int(s);
        }
    }
    return QChar(Separators[size_t(best)]);
}

// Hands a field to the builder: Windows-1252 bytes are decoded into the
// table as they go, so the file's text is never held twice.
bool put(SheetBuilder& builder, int column, QByteArrayView field, qsizetype length)
{
    return builder.cellCp1252(column, field, length);
}

bool put(SheetBuilder& builder, int column, QStringView field, qsizetype length)
{
    return builder.cell(column, field, length);
}

// View: QByteArrayView of Windows-1252 bytes, or QStringView of decoded
// text; Scratch: where a quoted field is put together.
template <class View, class Scratch> class Parser {
public:
    Parser(View text, QChar separator, SheetBuilder& builder)
        : m_text(text), m_separator(separator.unicode()), m_builder(builder)
    {
    }

    bool run()
    {
        while (m_at < m_text.size()) {
            if (!row())
                return false;
        }
        return true;
    }

private:
    bool row()
    {
        int column = 0;
        for (;;) {
            const View text = field();
            if (!put(m_builder, column, text, m_quotedLength >= 0 ? m_quotedLength : text.size()))
                return false;
            if (m_at >= m_text.size())
                return m_builder.endRow();
            const char16_t c = unit(m_text[m_at]);
            ++m_at;
            if (c == m_separator) {
                ++column;
                continue;
            }
            if (c == u'\r' && m_at < m_text.size() && unit(m_text[m_at]) == u'\n')
                ++m_at;
            return m_builder.endRow();
        }
    }

    bool endsField(char16_t c) const { return c == m_separator || c == u'\n' || c == u'\r'; }

    // Leaves m_at on the separator or line end after the field.
    View field()
    {
        m_quotedLength = -1;
        const qsizetype start = m_at;
        if (m_at < m_text.size() && unit(m_text[m_at]) == u'"')
            return quotedField();
        while (m_at < m_text.size() && !endsField(unit(m_text[m_at])))
            ++m_at;
        return m_text.sliced(start, m_at - start);
    }

    // Keeps what the table will keep of the field, and counts the rest.
    void keep(View text)
    {
        const qsizetype room = m_builder.cellCharacters() - m_scratch.size();
        if (room > 0)
            m_scratch.append(text.first(std::min(room, text.size())));
        m_quotedLength += text.size();
    }

    // A closing quote followed by more text keeps that text too, as
    // spreadsheets read it; a quote left open runs to the end of the file.
    View quotedField()
    {
        ++m_at;
        m_scratch.clear();
        m_quotedLength = 0;
        for (;;) {
            qsizetype quote = m_at;
            while (quote < m_text.size() && unit(m_text[quote]) != u'"')
                ++quote;
            if (quote >= m_text.size()) {
                keep(m_text.sliced(m_at));
                m_at = m_text.size();
                return View(m_scratch);
            }
            keep(m_text.sliced(m_at, quote - m_at));
            m_at = quote + 1;
            if (m_at < m_text.size() && unit(m_text[m_at]) == u'"') {
                keep(m_text.sliced(m_at, 1));
                ++m_at;
                continue;
            }
            break;
        }
        const qsizetype rest = m_at;
        while (m_at < m_text.size() && !endsField(unit(m_text[m_at])))
            ++m_at;
        keep(m_text.sliced(rest, m_at - rest));
        return View(m_scratch);
    }

    View m_text;
    char16_t m_separator;
    SheetBuilder& m_builder;
    qsizetype m_at = 0;
    Scratch m_scratch;
    qsizetype m_quotedLength = -1; // of the last field, when quoted
};

} // namespace

namespace CsvReader {

std::pair<QString, Encoding> Decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3), Encoding::Utf8WithMark};
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                            : QStringDecoder::Utf16BE);
        return {decoder.decode(QByteArrayView(bytes).sliced(2)), Encoding::Utf16};
    }
    if (hasHighByte(bytes) && validUtf8(bytes))
        return {QString::fromUtf8(bytes), Encoding::Utf8};
    return {Cp1252::Decode(bytes), Encoding::Windows1252};
}

QChar FindSeparator(QStringView text)
{
    return findSeparator(text);
}

Result Read(const QByteArray& bytes, const ReadLimits& limits)
{
    Result result;
    SheetBuilder builder(limits);
    const auto refuseBinary = [&result] {
        // Text files hold no NUL; a file that does is something else.
        result.failure = SheetReadFailure::Of(SheetReadFailure::Cause::NotText);
        return result;
    };
    // Windows-1252, the common case, is parsed on its own bytes; any other
    // encoding is decoded first.
    const bool marked =
        bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!marked && !(hasHighByte(bytes) && validUtf8(bytes))) {
        if (bytes.contains('\0'))
            return refuseBinary();
        result.encoding = Encoding::Windows1252;
        result.separator = findSeparator(QByteArrayView(bytes));
        builder.reserve(bytes.size());
        Parser<QByteArrayView, QByteArray>(QByteArrayView(bytes), result.separator, builder).run();
    } else {
        auto [text, encoding] = Decode(bytes);
        result.encoding = encoding;
        if (text.contains(QChar(0)))
            return refuseBinary();
        result.separator = findSeparator(QStringView(text));
        builder.reserve(text.size());
        Parser<QStringView, QString>(QStringView(text), result.separator, builder).run();
    }
    result.failure = builder.failure();
    result.table = builder.take();
    return result;
}

} // namespace CsvReader
