#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace Server {

/// Where each row of a list stands on the server: its sort key, a numeric
/// that grows along the list. A row keeps its key for as long as it lives,
/// so a desk can name the rows it changes, and place the rows other desks
/// changed, without reading the list again.
///
/// Keys travel as decimal text ("2048", "1536.5"), normalised: no leading
/// zeros, no trailing zeros after the point. The whole keys of a list
/// written whole take eight bytes a row here; any other is kept as its text.
class SortKeys {
public:
    int count() const { return int(m_keys.size()); }
    bool isEmpty() const { return m_keys.empty(); }
    void reserve(int rows) { m_keys.reserve(size_t(rows)); }

    /// The key at position, as its decimal text.
    QByteArray text(int position) const;
    void appendWhole(quint64 key);
    /// Appends a key given as decimal text; false for text that is no number.
    bool append(QByteArrayView decimal);
    /// Appends a key given in PostgreSQL's binary form of a numeric; false for
    /// bytes that are no number.
    bool appendBinary(QByteArrayView numeric);
    /// Appends the key at position of other.
    void appendFrom(const SortKeys& other, int position);

    /// The first position whose key is not below key (count() when none is).
    int lowerBound(QByteArrayView key) const;
    /// The position of key, or -1.
    int find(QByteArrayView key) const;
    /// Whether every key is above the one before it.
    bool ascending() const;
    /// Orders the key at i of a and the key at j of b.
    static int Compare(const SortKeys& a, int i, const SortKeys& b, int j);

    /// A decimal text normalised, or nothing when it is no number.
    static std::optional<QByteArray> Normalise(QByteArrayView decimal);
    /// Orders two normalised decimal texts: negative, zero or positive.
    static int Compare(QByteArrayView a, QByteArrayView b);
    /// A numeric in PostgreSQL's binary form, as normalised decimal text;
    /// nothing for a NaN or bytes that are no numeric.
    static std::optional<QByteArray> FromBinary(QByteArrayView bytes);

private:
    static constexpr quint64 Text = quint64(1) << 63;
    int compareAt(int position, QByteArrayView key, std::optional<quint64> whole) const;

    // A whole key below 2^63, or Text | the index of its text in m_texts.
    std::vector<quint64> m_keys;
    std::vector<QByteArray> m_texts;
};

} // namespace Server
