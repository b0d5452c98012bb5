#include "SeatIndex.h"

#include "core/files/Cp1252.h"
#include "core/rows/Rows.h"
#include "core/sharing/MergeDetail.h"

#include <cstring>

namespace RowMerge::Detail {

// The seat name of a row as key bytes. A row with exact text names its seat
// in code-page bytes when the name fits the code page, so it meets the same
// seat written in bytes; otherwise a NUL (which no row's bytes hold) and UTF-8.
QByteArrayView seatOf(const RowList::Row& row, Identity identity, std::vector<QByteArray>& owned)
{
    if (row.exact == nullptr) {
        const QByteArrayView bytes =
            identity == Identity::SeatField ? row.bytes.first(qMin<qsizetype>(Rows::SeatWidth, row.bytes.size()))
                                            : row.bytes;
        return Rows::TrimLine(bytes);
    }
    QStringView text(*row.exact);
    if (identity == Identity::SeatField)
        text = text.left(Rows::SeatWidth);
    const QString name = Rows::Trim(text);
    QByteArray bytes = Cp1252::Encode(name);
    if (Cp1252::Decode(bytes) != name)
        bytes = QByteArray(1, '\0') + name.toUtf8();
    // A QByteArray keeps its bytes where they are when the vector moves it.
    owned.push_back(std::move(bytes));
    return owned.back();
}


// A seat name's hash: eight bytes at a time, since names are short and a
// million of them are hashed when a large list is indexed.
quint32 hashOf(QByteArrayView seat)
{
    quint64 h = 0x9E3779B97F4A7C15ULL ^ quint64(seat.size());
    const char* p = seat.data();
    qsizetype n = seat.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    }
    quint64 word = 0;
    std::memcpy(&word, p, size_t(n));
    h = (h ^ word) * 0x94D049BB133111EBULL;
    h ^= h >> 29;
    return quint32(h ^ (h >> 32));
}

std::shared_ptr<Index::Data> makeIndex(const RowList& list, Identity identity, const SeatSet* only)
{
    auto data = std::make_shared<Index::Data>();
    data->list = list;
    data->identity = identity;
    data->build(only);
    return data;
}

std::vector<int> rowsOf(const Index::Data& index, QByteArrayView seat)
{
    std::vector<int> rows;
    const int n = index.count(seat);
    rows.reserve(size_t(n));
    for (int k = 0; k < n; ++k)
        rows.push_back(index.find(seat, k));
    return rows;
}

} // namespace RowMerge::Detail

namespace RowMerge {

using namespace Detail;

Index::Index(const RowList& list, Identity identity) : m_data(makeIndex(list, identity)) {}

int Index::find(const Key& key) const
{
    return m_data->find(key.seat, key.occurrence);
}

int Index::count(QByteArrayView seat) const
{
    return m_data->count(seat);
}

Key Index::keyAt(int position) const
{
    return m_data->keyAt(position);
}

Key KeyOf(const RowList& list, int position, Identity identity)
{
    if (position < 0 || position >= list.count())
        return {};
    std::vector<QByteArray> owned;
    const QByteArray seat = seatOf(list.rowAt(position), identity, owned).toByteArray();
    int occurrence = 0;
    for (int i = 0; i < position; ++i) {
        if (seatOf(list.rowAt(i), identity, owned) == QByteArrayView(seat))
            ++occurrence;
        owned.clear();
    }
    return {seat, occurrence};
}

QByteArray SeatOf(const RowList& list, int position, Identity identity)
{
    std::vector<QByteArray> owned;
    return seatOf(list.rowAt(position), identity, owned).toByteArray();
}

int Find(const RowList& list, const Key& key, Identity identity)
{
    if (key.isNull())
        return -1;
    std::vector<QByteArray> owned;
    int seen = 0;
    for (int i = 0; i < list.count(); ++i) {
        if (seatOf(list.rowAt(i), identity, owned) == QByteArrayView(key.seat) && seen++ == key.occurrence)
            return i;
        owned.clear();
    }
    return -1;
}

} // namespace RowMerge
