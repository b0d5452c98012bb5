/*
 * Moves lists between RowList and the velmora tables over libpq, whole lists travelling as
 * PostgreSQL binary COPY. Coming in, CopyReader cuts the stream into rows with their sort keys,
 * Table::ReadRows drives it, and Table::Checked applies the rules of a file before Lists::read
 * adds version and id. Going out, copyIn has CopyWriter number and encode the rows, for both
 * Table::WriteWhole and Lists::import. ReadRows, WriteWhole and copyIn begin no transaction: they
 * need the caller's, and leave it to the caller to abandon half-done work. Lists opens those
 * transactions and turns failures into StoreFailure facts.
 */
#include "ServerLists.h"

#include "core/rows/Rows.h"
#include "core/store/EventArchives.h"
#include "server/Pg.h"
#include "server/SaveStamps.h"
#include "server/ServerConnection.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Server {

namespace {

// Every statement is a constant; the list a COPY reads is named by a setting
// of the transaction, so not even its number is ever written into SQL.
constexpr char FindList[] =
    "SELECT id, version, forgotten FROM velmora.lists WHERE kind = $1 AND name_key = $2";
// The third argument, true, makes the setting last only to the end of the current transaction.
// Outside one it would be gone before the COPY that reads it.
constexpr char ChooseList[] = "SELECT set_config('velmora.list', $1, true)";
// CopyReader::parse takes the two columns by position: the sort key first, then the bytes. The
// ORDER BY is what gives the rows their place in the list, since a table has no order of its own.
constexpr char CopyOut[] = "COPY (SELECT sort_key, bytes FROM velmora.rows"
                           " WHERE list_id = current_setting('velmora.list')::bigint ORDER BY sort_key)"
                           " TO STDOUT (FORMAT binary)";
// CopyWriter::write sends these six fields by position, and binary COPY converts no types: a
// column moved or widened here has to change there too.
constexpr char CopyIn[] = "COPY velmora.rows (list_id, sort_key, seat, occurrence, bytes, changed)"
                          " FROM STDIN (FORMAT binary)";

// The gap between two rows of a list written whole.
constexpr quint64 SortKeyStep = 1024;

constexpr char CopySignature[] = "PGCOPY\n\377\r\n";
constexpr qsizetype CopySignatureSize = 11; // the signature's NUL included
// Two 32-bit numbers follow the signature, the flags and the length of a header extension: 11 + 8
// = 19 bytes before the extension itself.
constexpr qsizetype CopyHeaderSize = CopySignatureSize + 8;

// The result is false in both overloads, so that a caller can tell the reason and return in one
// statement; a null target is allowed.
bool fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}

bool fail(StoreFailure* failure, const StoreFailure& facts)
{
    if (failure)
        *failure = facts;
    return false;
}

// The rows of a binary COPY of a numeric and a bytea column (a row's sort
// key and its bytes), each row followed by CR LF as a file holds them, with
// where each row lies. Pieces may end anywhere: what does not make a whole
// row yet waits for the next piece.
class CopyReader {
public:
    // Returns false when the stream is malformed. With nothing carried over, the piece is parsed
    // where it lies and only its unfinished tail is copied; otherwise the piece is joined to the
    // carried bytes first, because a row may begin in one and end in the other.
    bool feed(const char* data, qsizetype size)
    {
        if (m_carry.isEmpty()) {
            const qsizetype used = parse(data, size);
            if (used < 0)
                return false;
            m_carry.append(data + used, size - used);
            return true;
        }
        m_carry.append(data, size);
        const qsizetype used = parse(m_carry.constData(), m_carry.size());
        if (used < 0)
            return false;
        m_carry.remove(0, used);
        return true;
    }

    // True only after the trailer was read with nothing left over, so a stream that stops early
    // between two rows is told apart from a complete one.
    bool finished() const { return m_ended && m_carry.isEmpty(); }
    QByteArray takeBytes() { return std::move(m_bytes); }
    std::vector<RowList::Span> takeSpans() { return std::move(m_spans); }
    SortKeys takeKeys() { return std::move(m_keys); }
    int brokenRow() const { return m_broken; }

private:
    static qint32 int32At(const char* p) { return qFromBigEndian<qint32>(p); }
    static qint16 int16At(const char* p) { return qFromBigEndian<qint16>(p); }

    // Takes the whole rows found at p and returns how many bytes they used: 0 when nothing is
    // complete yet, -1 when the stream is malformed. Nothing is stored for a row until all of it
    // is there, so a row cut short is simply parsed again from its first byte.
    qsizetype parse(const char* p, qsizetype size)
    {
        qsizetype at = 0;
        if (!m_headerRead) {
            if (size < CopyHeaderSize)
                return 0;
            if (std::memcmp(p, CopySignature, size_t(CopySignatureSize)) != 0)
                return -1;
            // The extension's length sits after the four bytes of flags. An extension is skipped
            // unread, but it has to be there in full before the first row can be located.
            const qint32 extension = int32At(p + CopySignatureSize + 4);
            if (extension < 0)
                return -1;
            if (size < CopyHeaderSize + extension)
                return 0;
            at = CopyHeaderSize + extension;
            m_headerRead = true;
        }
        while (!m_ended && size - at >= 2) {
            // A row opens with its field count in 16 bits; -1 in that place is the trailer that
            // ends the data.
            const qint16 fields = int16At(p + at);
            if (fields == -1) {
                m_ended = true;
                at += 2;
                break;
            }
            if (fields != 2)
                return -1;
            if (size - at < 6)
                break;
            const qint32 keyLength = int32At(p + at + 2);
            if (keyLength < 0)
                return -1;
            // The key's length is widened before 4 is added, so a length near the 32-bit limit
            // cannot overflow. The 4 bytes are the length of the next field, read just below.
            if (size - at - 6 < qsizetype(keyLength) + 4)
                break;
            const char* field = p + at + 6 + keyLength;
            const qint32 length = int32At(field);
            // A negative length is how binary COPY marks NULL; a row without bytes, like one
            // without a key above, makes the stream malformed.
            if (length < 0)
                return -1;
            if (size - at - 10 - keyLength < length)
                break;
            // Row positions are kept in 32 bits, as for a file.
            if (m_bytes.size() + length + 2 >= qsizetype(std::numeric_limits<qint32>::max()))
                return -1;
            if (!m_keys.appendBinary(QByteArrayView(p + at + 6, keyLength)))
                return -1;
            // Only the first broken row is remembered, by its index from 0, and reading goes on:
            // the caller can then name the row instead of reporting a malformed stream.
            if (m_broken < 0 && !Table::IsOneRow(QByteArrayView(field + 4, length)))
                m_broken = int(m_spans.size());
            // The span leaves out the CR LF appended after the row, so spans give the bare rows
            // while m_bytes reads as a file.
            m_spans.push_back({quint32(m_bytes.size()), quint32(length)});
            m_bytes.append(field + 4, length);
            m_bytes.append("\r\n", 2);
            // Two bytes of field count and two lengths of 4 make the 10: a row of 20 bytes with a
            // 10-byte key takes 40 bytes of the stream.
            at += 10 + qsizetype(keyLength) + length;
        }
        // Nothing may follow the trailer. A later piece that is not empty fails here too, as
        // m_ended stays set.
        if (m_ended && at != size)
            return -1;
        return at;
    }

    // The start of a row or header whose end has not arrived yet.
    QByteArray m_carry;
    QByteArray m_bytes;
    std::vector<RowList::Span> m_spans;
    SortKeys m_keys;
    int m_broken = -1;
    bool m_headerRead = false;
    bool m_ended = false;
};

// A binary COPY of rows into velmora.rows, sent a megabyte at a time.
class CopyWriter {
public:
    explicit CopyWriter(Pg::CopyIn& copy) : m_copy(copy)
    {
        m_buffer.reserve(Piece + 4096);
        m_buffer.append(CopySignature, CopySignatureSize);
        putInt32(0); // flags
        putInt32(0); // header extension
    }

    // Sends the rows in list order with keys 1024, 2048, 3072 and so on, the gaps leaving room for
    // keys in between. sortKeys, when given, is filled with the same numbers, so the caller knows
    // the stored keys without reading them back. The COPY itself is still to be ended by the
    // caller.
    bool write(qint64 listId, qint64 version, ListKind kind, const RowList& rows, SortKeys* sortKeys)
    {
        // Seat and occurrence come from the rows' loaded form, while the bytes sent further down
        // are the row exactly as given.
        const std::vector<RowKey> keys = RowKeys(kind, rows);
        if (sortKeys) {
            *sortKeys = SortKeys();
            sortKeys->reserve(rows.count());
        }
        for (int i = 0; i < rows.count(); ++i) {
            if (sortKeys)
                sortKeys->appendWhole(quint64(i + 1) * SortKeyStep);
            const QByteArrayView bytes = rows.bytesAt(i);
            // Six fields, then each field as its length in bytes followed by its value, in the
            // order the CopyIn statement names them.
            putInt16(6);
            putInt32(8);
            putInt64(listId);
            putNumeric(quint64(i + 1) * SortKeyStep);
            putInt32(qint32(keys[size_t(i)].seat.size()));
            m_buffer.append(keys[size_t(i)].seat.data(), keys[size_t(i)].seat.size());
            putInt32(4);
            putInt32(keys[size_t(i)].occurrence);
            putInt32(qint32(bytes.size()));
            m_buffer.append(bytes.data(), bytes.size());
            putInt32(8);
            putInt64(version);
            // Tested after a whole row, so the buffer can pass a megabyte by the length of the
            // last row; no row is split by this class.
            if (m_buffer.size() >= Piece && !flush())
                return false;
        }
        // The trailer, -1 where a field count would stand. It goes out with the last flush, so an
        // empty list still sends a header and a trailer.
        putInt16(-1);
        return flush();
    }

private:
    static constexpr qsizetype Piece = 1024 * 1024;

    // The bytes written are as many as T has, in network order; the named wrappers below fix that
    // width whatever integer type the caller passes.
    template <class T> void put(T value)
    {
        char bytes[sizeof(T)];
        qToBigEndian(value, bytes);
        m_buffer.append(bytes, sizeof(T));
    }
    void putInt16(qint16 value) { put(value); }
    void putInt32(qint32 value) { put(value); }
    void putInt64(qint64 value) { put(value); }

    // numeric's binary form: digits in base 10000, most significant first,
    // none trailing that is zero; a whole number has no decimals.
    void putNumeric(quint64 value)
    {
        // Five digits are enough for any quint64: its largest value has 20 decimal digits, four to
        // each base 10000 digit.
        qint16 digits[5] = {}; // least significant first
        int count = 0;
        for (; value != 0; value /= 10000)
            digits[count++] = qint16(value % 10000);
        // Low zero digits are dropped and the weight keeps the magnitude. Row 625 has key 640000,
        // digits 64 and 0: only 64 is sent, with weight 1, in 8 + 2 = 10 bytes. Row 10 has key
        // 10240 and sends 1 and 240, also with weight 1, in 12 bytes.
        int low = 0;
        while (low < count && digits[low] == 0)
            ++low;
        putInt32(qint32(8 + 2 * (count - low)));
        putInt16(qint16(count - low));
        // The weight is the power of 10000 of the first digit, counted before the zeros were
        // dropped.
        putInt16(qint16(count > 0 ? count - 1 : 0)); // weight
        putInt16(0);                                 // positive
        putInt16(0);                                 // no decimals
        for (int i = count - 1; i >= low; --i)
            putInt16(digits[i]);
    }

    bool flush()
    {
        if (m_buffer.isEmpty())
            return true;
        const bool sent = m_copy.put(m_buffer.constData(), m_buffer.size());
        m_buffer.clear();
        return sent;
    }

    Pg::CopyIn& m_copy;
    QByteArray m_buffer;
};

// Runs a COPY into velmora.rows inside the caller's transaction.
bool copyIn(PGconn* pg, qint64 listId, qint64 version, ListKind kind, const RowList& rows, SortKeys* keys,
            QString* reason)
{
    Pg::CopyIn copy(pg, CopyIn);
    if (!copy.started())
        return fail(reason, copy.start().message());
    CopyWriter writer(copy);
    const bool written = writer.write(listId, version, kind, rows, keys);
    // Ending with a message makes the server fail the COPY, so rows sent before an interruption
    // are not taken for the whole list. The COPY is ended in either case, since the connection
    // cannot run other statements while one is open.
    const Pg::Result ended = copy.end(written ? nullptr : "interrotto");
    if (!written || !ended.ok())
        return fail(reason, ended.ok() ? Pg::ConnectionMessage(pg) : ended.message());
    return true;
}

} // namespace

namespace Table {

// Needs a transaction already begun, for the setting that names the list. A broken row is not a
// failure here: it comes back in Stored for the caller to refuse.
std::optional<Stored> ReadRows(PGconn* pg, qint64 listId, QString* reason)
{
    const Pg::Result chosen = Pg::Exec(pg, ChooseList, {Pg::Int(listId)});
    if (!chosen.ok()) {
        fail(reason, chosen.message());
        return std::nullopt;
    }
    CopyReader reader;
    bool sound = true;
    const Pg::Result copied = Pg::CopyOut(pg, CopyOut, [&](QByteArrayView piece) {
        sound = reader.feed(piece.data(), piece.size());
        return sound;
    });
    if (!copied.ok()) {
        fail(reason, copied.message());
        return std::nullopt;
    }
    // A COPY the server calls successful can still be refused: a malformed piece, or data that
    // ended without its trailer.
    if (!sound || !reader.finished()) {
        fail(reason, QStringLiteral("la risposta del server non è nella forma attesa"));
        return std::nullopt;
    }
    return Stored{reader.takeBytes(), reader.takeSpans(), reader.takeKeys(), reader.brokenRow()};
}

bool IsOneRow(QByteArrayView row)
{
    // An empty row passes, having none of these characters.
    return std::none_of(row.begin(), row.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

std::optional<Snapshot> Checked(Stored stored, FileStore::ReadFailure* refused, int* brokenRow)
{
    // Held to the rules of a file's rows: a row that a file could not hold
    // as one row is refused, never split into two.
    if (stored.brokenRow >= 0) {
        // Counted from 1 for the reader: index 0 is told as row 1. The loader is not run, so
        // refused keeps what it held.
        if (brokenRow)
            *brokenRow = stored.brokenRow + 1;
        return std::nullopt;
    }
    // The loader finds the rows again from the bytes alone; the stored count is kept to tell
    // afterwards whether it found the same number.
    const size_t storedRows = stored.spans.size();
    stored.spans = {};
    // A second handle on the same shared buffer: it keeps the bytes alive after the move below,
    // and lets the loaded rows be recognised as lying inside them.
    const QByteArray bytes = stored.bytes;
    std::optional<RowList> loaded = Rows::LoadRowsFromBytes(std::move(stored.bytes), refused);
    if (!loaded)
        return std::nullopt;
    Snapshot snapshot;
    snapshot.rows = std::move(*loaded);
    // The rows as read are the list's source, as a file's are: the rows a
    // save rewrites in place over them are then found without comparing
    // every row (RowList::rewrittenFrom).
    const int count = snapshot.rows.count();
    // Rows can be pointed back into the bytes as read only if they form one stretch lying wholly
    // inside that buffer. Otherwise the loader's own rows are kept as they are.
    const RowList::Stretch whole = snapshot.rows.stretchAt(0, count);
    if (count > 0 && whole.count == count && whole.data >= bytes.constData() &&
        whole.data + whole.size <= bytes.constData() + bytes.size()) {
        // Turns the stretch's positions into positions in bytes. Data 100 bytes into the buffer
        // with a base of 60 gives an offset of 40, so a span starting at 60 starts at 100.
        const qsizetype offset = whole.data - bytes.constData() - whole.base;
        std::vector<RowList::Span> spans(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            spans[size_t(i)] = {quint32(whole.spans[i].start + offset), whole.spans[i].length};
        snapshot.rows = RowList::FromBytes(bytes, std::move(spans), true);
    }
    // Rows that do not stand one for one for their keys (a NUL ends the
    // rows, as in a file) are written whole at the next save.
    if (size_t(snapshot.rows.count()) == storedRows && stored.keys.count() == snapshot.rows.count() &&
        stored.keys.ascending())
        snapshot.keys = std::make_shared<const SortKeys>(std::move(stored.keys));
    // Version, id and forgotten are still 0 and are the caller's to fill; keys is null when the
    // rows did not match their stored keys.
    return snapshot;
}

bool WriteWhole(PGconn* pg, qint64 listId, qint64 version, ListKind kind, const RowList& rows, SortKeys* keys,
                QString* reason)
{
    // Old rows go before new ones arrive, as the new keys start again from 1024. If the COPY then
    // fails the list is empty within this transaction, so the caller must not commit.
    const Pg::Result cleared = Pg::Exec(pg, "DELETE FROM velmora.rows WHERE list_id = $1", {Pg::Int(listId)});
    if (!cleared.ok())
        return fail(reason, cleared.message());
    return copyIn(pg, listId, version, kind, rows, keys, reason);
}

} // namespace Table


QString NameKey(const QString& name)
{
    // Case folding makes "Gala" and "GALA" the same key, "gala"; the name shown is stored apart
    // and keeps its letters.
    return name.toCaseFolded();
}

QString Lists::KeyOf(const ListRef& list)
{
    // The name in a seat list's ref is ignored, so whatever a caller left there leads to the same
    // list.
    return list.kind == ListKind::SeatList ? QString() : NameKey(list.name);
}

StoreFailure Lists::refused(const QString& cause) const
{
    return m_connection.failure(StoreFailure::Kind::Refused, cause);
}

std::optional<QStringList> Lists::events(StoreFailure* failure)
{
    PGconn* pg = m_connection.pg();
    const Pg::Result result =
        Pg::Exec(pg, "SELECT name FROM velmora.lists WHERE kind = $1", {Pg::Int(int(ListKind::Event))});
    if (!result.ok()) {
        // The result's own message is used only when there is a connection; without one the text
        // comes from ConnectionMessage.
        fail(failure, refused(pg ? result.message() : Pg::ConnectionMessage(pg)));
        return std::nullopt;
    }
    QStringList names;
    names.reserve(result.rows());
    for (int i = 0; i < result.rows(); ++i)
        names.append(result.text(i, 0));
    // The exact comparison breaks ties, so the order does not depend on how the server returned
    // the rows. "alba" comes before "Bosco", though a capital B sorts before a small a by code.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = QString::compare(a, b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

Lists::Created Lists::createEvent(const QString& name, StoreFailure* failure)
{
    // A refused name returns before the server is asked and leaves failure untouched: the caller
    // has only the result to go by.
    if (!EventArchives::IsPlainName(name))
        return Created::Refused;
    PGconn* pg = m_connection.pg();
    const Pg::Result result =
        Pg::Exec(pg,
                 "INSERT INTO velmora.lists (kind, name, name_key) VALUES ($1, $2, $3)"
                 " ON CONFLICT (kind, name_key) DO NOTHING RETURNING id",
                 {Pg::Int(int(ListKind::Event)), Pg::Text(name), Pg::Text(NameKey(name))});
    if (!result.ok()) {
        fail(failure, refused(pg ? result.message() : Pg::ConnectionMessage(pg)));
        return Created::Failed;
    }
    // On a conflict DO NOTHING returns no row, so the insert itself decides whether the name is
    // free; asking first would let two desks both find it free.
    return result.rows() == 1 ? Created::Created : Created::AlreadyUsed;
}

Lists::Deleted Lists::deleteEvent(const QString& name, StoreFailure* failure)
{
    PGconn* pg = m_connection.pg();
    const Pg::Result result = Pg::Exec(pg, "DELETE FROM velmora.lists WHERE kind = $1 AND name_key = $2",
                                       {Pg::Int(int(ListKind::Event)), Pg::Text(NameKey(name))});
    if (!result.ok()) {
        fail(failure, refused(pg ? result.message() : Pg::ConnectionMessage(pg)));
        return Deleted::Failed;
    }
    // PQcmdTuples gives the number of deleted rows as text; "0" means that no event had this key.
    return qstrcmp(PQcmdTuples(result.get()), "0") == 0 ? Deleted::AlreadyGone : Deleted::Deleted;
}

// Serves load and loadStored: both refuse a broken row, and stored skips the trimming and the
// checks that follow. Early returns leave the read-only transaction uncommitted, with nothing to
// lose.
std::optional<Snapshot> Lists::read(const ListRef& list, bool stored, StoreFailure* failure)
{
    PGconn* pg = m_connection.pg();
    const auto failed = [&](const QString& reason) {
        fail(failure, refused(reason));
        return std::nullopt;
    };
    // One snapshot: the version read is the version of the rows read.
    Pg::Transaction transaction(pg, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    QString reason;
    if (!transaction.begun(&reason))
        return failed(reason);
    const Pg::Result found = Pg::Exec(pg, FindList, {Pg::Int(KindOf(list)), Pg::Text(KeyOf(list))});
    if (!found.ok())
        return failed(found.message());
    if (found.rows() == 0) {
        // A seat list without a row is a valid empty list at version 0 and id 0. Its keys are
        // empty but not null: no rows and no keys do stand one for one.
        if (list.kind == ListKind::SeatList) {
            Snapshot empty;
            empty.keys = std::make_shared<const SortKeys>();
            return empty;
        }
        StoreFailure facts = m_connection.failure(StoreFailure::Kind::MissingEvent);
        facts.name = list.name;
        fail(failure, facts);
        return std::nullopt;
    }
    const qint64 id = found.integer(0, 0);
    const qint64 version = found.integer(0, 1);
    const qint64 forgotten = found.integer(0, 2);
    std::optional<Table::Stored> rows = Table::ReadRows(pg, id, &reason);
    if (!rows)
        return failed(reason);
    // Committed before the rows are checked, so the server does not hold the snapshot open during
    // that work.
    if (!transaction.commit(&reason))
        return failed(reason);
    if (rows->brokenRow >= 0) {
        StoreFailure facts = m_connection.failure(StoreFailure::Kind::BrokenRow);
        facts.name = list.kind == ListKind::SeatList ? QString() : list.name;
        facts.row = rows->brokenRow + 1;
        fail(failure, facts);
        return std::nullopt;
    }
    if (stored) {
        // keys stays null here: these rows are handed over as stored, without the sort keys that
        // were read with them.
        Snapshot snapshot;
        snapshot.rows = RowList::FromBytes(std::move(rows->bytes), std::move(rows->spans), false);
        snapshot.version = version;
        snapshot.id = id;
        snapshot.forgotten = forgotten;
        return snapshot;
    }
    // The rows as a file of them would be read: same trimming, same checks.
    FileStore::ReadFailure refused;
    std::optional<Snapshot> loaded = Table::Checked(std::move(*rows), &refused);
    if (!loaded) {
        StoreFailure facts = m_connection.failure(StoreFailure::Kind::Unreadable);
        facts.file = refused;
        facts.name = list.kind == ListKind::SeatList ? QString() : list.name;
        fail(failure, facts);
        return std::nullopt;
    }
    loaded->version = version;
    loaded->id = id;
    loaded->forgotten = forgotten;
    return loaded;
}

std::optional<Snapshot> Lists::load(const ListRef& list, StoreFailure* failure)
{
    return read(list, false, failure);
}

std::optional<Snapshot> Lists::loadStored(const ListRef& list, StoreFailure* failure)
{
    return read(list, true, failure);
}

bool Lists::write(const ListRef& list, const RowList& rows, StoreFailure* failure)
{
    PGconn* pg = m_connection.pg();
    const auto failed = [&](const QString& reason) { return fail(failure, refused(reason)); };
    Pg::Transaction transaction(pg);
    QString reason;
    if (!transaction.begun(&reason))
        return failed(reason);
    // The row is made at version 0 so that the UPDATE below finds it and brings a new seat list to
    // version 1. An event gets no such row, and a missing one is told as a failure.
    if (list.kind == ListKind::SeatList) {
        const Pg::Result made =
            Pg::Exec(pg,
                     "INSERT INTO velmora.lists (kind, name, name_key, version) VALUES ($1, '', '', 0)"
                     " ON CONFLICT (kind, name_key) DO NOTHING",
                     {Pg::Int(int(ListKind::SeatList))});
        if (!made.ok())
            return failed(made.message());
    }
    // Every version up to the new one is forgotten: a desk that loaded
    // before reads the list again rather than what changed.
    const qint64 stamp = Stamps::Draw();
    // Both right-hand sides see the old version: a list at 7 comes out with version 8 and
    // forgotten 8. The UPDATE also locks the list's row until the transaction ends, so another
    // save of the list waits its turn.
    const Pg::Result bumped =
        Pg::Exec(pg,
                 "UPDATE velmora.lists SET version = version + 1, forgotten = version + 1, last_save = $3"
                 " WHERE kind = $1 AND name_key = $2 RETURNING id, version",
                 {Pg::Int(KindOf(list)), Pg::Text(KeyOf(list)), Pg::Int(stamp)});
    if (!bumped.ok())
        return failed(bumped.message());
    if (bumped.rows() == 0) {
        StoreFailure facts = m_connection.failure(StoreFailure::Kind::MissingEvent);
        facts.name = list.name;
        return fail(failure, facts);
    }
    const qint64 id = bumped.integer(0, 0);
    const qint64 version = bumped.integer(0, 1);
    // The stamp is recorded in the same transaction as the rows, so it is there exactly when the
    // save is.
    if (!Stamps::Record(pg, id, version, stamp, &reason))
        return failed(reason);
    // The removals noted so far serve only to catch up from versions that have just been
    // forgotten.
    const Pg::Result forgot = Pg::Exec(pg, "DELETE FROM velmora.removed WHERE list_id = $1", {Pg::Int(id)});
    if (!forgot.ok())
        return failed(forgot.message());
    if (!Table::WriteWhole(pg, id, version, list.kind, rows, nullptr, &reason))
        return failed(reason);
    // PostgreSQL delivers a notification only once its transaction commits, so no desk hears of a
    // write that was rolled back. List 12 at version 8 is told as "12 8 0".
    const Pg::Result told = Pg::Exec(pg, "SELECT pg_notify('velmora', $1)",
                                     {Pg::Text(QStringLiteral("%1 %2 0").arg(id).arg(version))});
    if (!told.ok() || !transaction.commit(&reason))
        return failed(told.ok() ? reason : told.message());
    return true;
}

Lists::Imported Lists::import(const ListRef& list, const RowList& rows, StoreFailure* failure,
                              const Alongside& alongside)
{
    if (list.kind == ListKind::Event && !EventArchives::IsPlainName(list.name))
        return Imported::Refused;
    PGconn* pg = m_connection.pg();
    const auto failed = [&](const QString& reason) {
        fail(failure, refused(reason));
        return Imported::Failed;
    };
    Pg::Transaction transaction(pg);
    QString reason;
    if (!transaction.begun(&reason))
        return failed(reason);
    const qint64 stamp = Stamps::Draw();
    const Pg::Result made = Pg::Exec(
        pg,
        "INSERT INTO velmora.lists (kind, name, name_key, last_save) VALUES ($1, $2, $3, $4)"
        " ON CONFLICT (kind, name_key) DO NOTHING RETURNING id, version",
        {Pg::Int(int(list.kind)), Pg::Text(list.name), Pg::Text(NameKey(list.name)), Pg::Int(stamp)});
    if (!made.ok())
        return failed(made.message());
    // The name was taken, perhaps by an import that committed while this one waited. Nothing has
    // been written, and failure stays untouched.
    if (made.rows() == 0)
        return Imported::AlreadyThere;
    const qint64 id = made.integer(0, 0);
    const qint64 version = made.integer(0, 1);
    // The order matters: alongside runs after the rows are in, within the same transaction, and
    // the commit is reached only if each step before it succeeded. One false leaves neither list,
    // stamp nor history behind.
    if (!Stamps::Record(pg, id, version, stamp, &reason) ||
        !copyIn(pg, id, version, list.kind, rows, nullptr, &reason) ||
        (alongside && !alongside(pg, id, version, &reason)) || !transaction.commit(&reason))
        return failed(reason);
    return Imported::Imported;
}

} // namespace Server
