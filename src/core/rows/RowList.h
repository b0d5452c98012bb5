#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

/// The rows of an on-screen list and its one selected index (-1 for none),
/// with the selection rules every list screen shares.
///
/// Rows are kept as Windows-1252 bytes, the form of the list files: the rows
/// of a loaded file stay in the file's own bytes, one buffer with an index,
/// and a row becomes a QString only when something asks for it. A row
/// written in place or added goes to a side store; the loaded bytes are never
/// changed, so a copy of the list taken at loading stays valid for as long as
/// it is kept, at the cost of a pointer. A row holding a character the code
/// page cannot carry keeps its exact text beside its bytes (where such a
/// character is '?', as a save writes it).
class RowList {
public:
    RowList() = default;
    /// The rows in order, nothing selected.
    RowList(const QStringList& rows); // NOLINT: a list of strings is a row list

    /// Rows found in bytes: each row is bytes.mid(start, length) of one
    /// entry of the index. fromFile tells that bytes are a file's whole
    /// content, so an unchanged list can be compared with the file byte for
    /// byte. Rows must be Windows-1252 and trimmed as the loader trims them.
    struct Span {
        quint32 start;
        quint32 length;
    };
    static RowList FromBytes(QByteArray bytes, std::vector<Span> index, bool fromFile);
    /// An empty list that shares source's loaded block: rows appended from
    /// source's loaded rows cost an index entry each, not a copy of their bytes.
    static RowList EmptySharing(const RowList& source);

    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    /// The row's text.
    QString at(int position) const;
    /// The row's Windows-1252 bytes, '?' standing for each character the
    /// code page cannot carry.
    QByteArrayView bytesAt(int position) const;
    /// The row's exact text when it holds a character outside the code page,
    /// else nullptr (the bytes are then the whole truth).
    const QString* exactAt(int position) const;
    QStringList toStrings() const;
    /// bytesAt() and exactAt() at once, for loops over many rows.
    struct Row {
        QByteArrayView bytes;
        const QString* exact = nullptr;
    };
    Row rowAt(int position) const;
    /// The row at position is the very row of the loaded block that other
    /// holds at otherPosition (equal without comparing a byte).
    bool sharesRowWith(int position, const RowList& other, int otherPosition) const;
    /// Both lists hold rows of one loaded block (one was made from the other).
    bool sharesBlockWith(const RowList& other) const { return m_loaded && m_loaded == other.m_loaded; }
    /// The rows of the loaded block, and which of them stands at position
    /// unchanged (-1 for a row written on screen).
    int blockRows() const { return m_loaded ? int(m_loaded->index.size()) : 0; }
    int blockRowAt(int position) const
    {
        const Entry e = entry(position);
        return e >= 0 ? int(e) : -1;
    }

    /// Rows [first, first + count) of the loaded block whose bytes lie in
    /// this order in one stretch of memory (with the file's line ends and
    /// blanks between them): a scan over many rows can run over the stretch
    /// at once. Only rows without exact text take part.
    struct Stretch {
        const char* data = nullptr;
        qsizetype size = 0;
        int first = 0;
        int count = 0;
        /// Offsets of the rows from data, and their lengths.
        const Span* spans = nullptr;
        qsizetype base = 0; // subtract from a span's start to get an offset into data
    };
    /// The longest stretch starting at position and ending before end; count
    /// is 0 when the row at position is not in the loaded block (written on
    /// screen, or with exact text): read that one row alone.
    Stretch stretchAt(int position, int end) const;

    /// True while the list holds exactly the rows of the file it was loaded
    /// from, so that file's bytes (sourceBytes()) are its saved form.
    bool isSource() const;
    QByteArrayView sourceBytes() const;
    /// The two lists still share the rows they were loaded with, both
    /// unchanged since (equal without looking at a single row).
    bool sharesSourceWith(const RowList& other) const;
    /// When this list is base's loaded rows with some rows written over in
    /// place (and none inserted, removed or added), the positions written
    /// over, in order, found without looking at the other rows; otherwise
    /// nothing.
    std::optional<std::vector<int>> rewrittenFrom(const RowList& base) const;
    /// The rows as loaded from the file this list was made from, none
    /// written over (a copy that costs a pointer); nothing for a list not
    /// loaded from a file.
    std::optional<RowList> loadedRows() const;

    int selectedIndex() const { return m_selected; }
    bool hasSelection() const { return m_selected >= 0; }
    /// Selects an existing row, or nothing for any other position.
    void select(int position);

    void append(const QString& row);
    void append(const QStringList& rows);
    /// Appends a row given as its Windows-1252 bytes.
    void appendBytes(QByteArrayView bytes);
    /// Appends the row at position of other, bytes and exact text alike.
    void appendFrom(const RowList& other, int position);
    /// Room for rows appended one by one.
    void reserve(int rows);
    /// Puts the row at position of other in place of the row at position;
    /// the selection stays.
    void setFrom(int position, const RowList& other, int otherPosition);
    void insert(int position, const QString& row);
    /// A position without a row changes nothing.
    void removeAt(int position);
    /// Puts row where the selected row stood; afterwards nothing is selected.
    bool replaceSelected(const QString& row);
    void clear();
    /// Clears, then takes rows in order; nothing selected.
    void setRows(const QStringList& rows);
    void setRows(RowList rows);

private:
    struct Loaded {
        QByteArray bytes;
        std::vector<Span> index;
        std::map<int, QString> exact; // by row of the index
        bool fromFile = false;
    };
    // Where a row lives: >= 0 a row of the loaded block, < 0 ~side row.
    using Entry = qint64;
    struct Side {
        qsizetype start = 0; // into m_sideBytes
        qsizetype length = 0;
        int exact = -1; // into m_sideExact
    };

    Entry entry(int position) const;
    void put(int position, Entry e);
    bool isLoadedRow(int position, Entry e) const;
    void pushBack(Entry e);
    void materialise();
    Entry addSide(const QString& row);
    Entry addSide(QByteArrayView bytes, const QString* exact);

    std::shared_ptr<const Loaded> m_loaded;
    // Until a row is inserted or removed before the end, the list is the
    // loaded rows in order (m_entries empty) with rows written over some of
    // them (m_over) and rows added after them (m_tail): a booking costs
    // nothing on a million rows. After that, every row has its entry.
    std::vector<Entry> m_entries;
    bool m_explicit = false;
    std::map<int, Entry> m_over;
    std::vector<Entry> m_tail;
    QByteArray m_sideBytes;
    std::vector<Side> m_side;
    QStringList m_sideExact;
    int m_count = 0;
    int m_selected = -1;
};
