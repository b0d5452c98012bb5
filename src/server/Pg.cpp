/*
 * Wraps libpq calls so that results are freed by their owner and failures come back as values.
 * Callers turn values into Param objects, pass them to Exec and read the Result. A Transaction
 * sends BEGIN when it is made and ROLLBACK when it is destroyed, unless commit was tried first. A
 * Result without a PGresult counts as a failure with no rows.
 */
#include "Pg.h"

#include <QtEndian>

#include <vector>

namespace Server::Pg {

namespace {

// libpq's messages end with a line end and may span lines; a message box or
// a progress line wants one.
QString oneLine(const char* message)
{
    return QString::fromUtf8(message).simplified();
}

} // namespace

Param Text(const QString& text)
{
    return {text.toUtf8(), false, false};
}

Param Bytes(const QByteArray& bytes)
{
    return {bytes, true, false};
}

Param Int(qint64 value)
{
    return {QByteArray::number(value), false, false};
}

// Three elements 3, none and 12 become {3,NULL,12}; no elements give {}. Nothing is quoted or
// escaped, so an element must be a plain number.
Param NumberArray(const std::vector<std::optional<QByteArray>>& numbers)
{
    QByteArray text("{");
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            text.append(',');
        text.append(numbers[i] ? *numbers[i] : QByteArray("NULL"));
    }
    text.append('}');
    return {text, false, false};
}

// Writes PostgreSQL's binary array format: five big-endian words as the header, then each element
// behind its length. One item of two bytes takes 20 + 4 + 2 = 26 bytes.
Param BytesArray(const std::vector<std::optional<QByteArray>>& items)
{
    constexpr quint32 ByteaOid = 17;
    QByteArray data;
    const auto put = [&data](quint32 value) {
        char bytes[4];
        qToBigEndian(value, bytes);
        data.append(bytes, 4);
    };
    bool nulls = false;
    for (const std::optional<QByteArray>& item : items)
        nulls = nulls || !item;
    put(1); // dimensions
    // The header has to say whether any element is NULL, hence the pass over the items beforehand.
    put(nulls ? 1 : 0);
    put(ByteaOid);
    put(quint32(items.size()));
    put(1); // lower bound
    for (const std::optional<QByteArray>& item : items) {
        if (!item) {
            // A length of -1 stands for NULL, and no bytes follow it. An empty item has length 0
            // instead.
            put(quint32(-1));
            continue;
        }
        put(quint32(item->size()));
        data.append(*item);
    }
    return {data, true, false};
}

ExecStatusType Result::status() const
{
    // No PGresult at all, as when libpq runs out of memory, is reported as a fatal error, so ok()
    // needs no check of its own.
    return m_result ? PQresultStatus(m_result.get()) : PGRES_FATAL_ERROR;
}

bool Result::ok() const
{
    const ExecStatusType s = status();
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

QByteArray Result::sqlState() const
{
    if (!m_result)
        return QByteArray();
    // The field is null when there is no error; QByteArray turns that into an empty array.
    return QByteArray(PQresultErrorField(m_result.get(), PG_DIAG_SQLSTATE));
}

QString Result::message() const
{
    if (!m_result)
        return QStringLiteral("nessuna risposta dal server");
    return oneLine(PQresultErrorMessage(m_result.get()));
}

int Result::rows() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

// A NULL cell reads as an empty text and as 0 through the functions below, so only this call tells
// it apart. Row and column must be in range.
bool Result::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) != 0;
}

QString Result::text(int row, int column) const
{
    return QString::fromUtf8(PQgetvalue(m_result.get(), row, column),
                             PQgetlength(m_result.get(), row, column));
}

qint64 Result::integer(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result.get(), row, column)).toLongLong();
}

// Results arrive in text form, so a bytea cell is escaped and has to be decoded. libpq allocates
// the decoded block; it is copied and then released with PQfreemem.
QByteArray Result::bytes(int row, int column) const
{
    size_t length = 0;
    unsigned char* data = PQunescapeBytea(
        reinterpret_cast<const unsigned char*>(PQgetvalue(m_result.get(), row, column)), &length);
    if (!data)
        return QByteArray();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(length));
    PQfreemem(data);
    return bytes;
}

// The arrays only point into the parameters, which live until the call returns. The server works
// out the parameter types itself, since no type list is passed, and the final 0 asks for text
// results.
Result Exec(PGconn* connection, const char* sql, std::initializer_list<Param> params)
{
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    values.reserve(params.size());
    for (const Param& param : params) {
        // Only the null flag sends NULL; an empty value stays an empty value. Text values rely on
        // the terminating zero that QByteArray keeps.
        values.push_back(param.null ? nullptr : param.data.constData());
        lengths.push_back(int(param.data.size()));
        formats.push_back(param.binary ? 1 : 0);
    }
    return Result(PQexecParams(connection, sql, int(params.size()), nullptr, values.data(), lengths.data(),
                               formats.data(), 0));
}

// Without a connection nothing is sent and m_open stays false, which begun() then reports.
Transaction::Transaction(PGconn* connection, const char* begin)
    : m_connection(connection), m_begin(connection ? Result(PQexec(connection, begin)) : Result())
{
    m_open = m_begin.ok();
}

// Sends nothing after a commit attempt or on a broken connection. The temporary Result frees what
// PQexec returns.
Transaction::~Transaction()
{
    if (m_open && PQstatus(m_connection) == CONNECTION_OK)
        Result(PQexec(m_connection, "ROLLBACK"));
}

bool Transaction::begun(QString* error) const
{
    if (!m_open && error)
        *error = m_connection ? m_begin.message() : ConnectionMessage(nullptr);
    return m_open;
}

bool Transaction::commit(QString* error)
{
    if (!begun(error))
        return false;
    // Cleared before COMMIT is sent, so the destructor adds no ROLLBACK whatever the outcome.
    m_open = false;
    const Result result(PQexec(m_connection, "COMMIT"));
    // A transaction that failed earlier ends in a ROLLBACK that reports success.
    if (result.ok() && qstrcmp(PQcmdStatus(result.get()), "COMMIT") == 0)
        return true;
    if (error)
        *error = result.ok() ? QStringLiteral("la transazione è stata annullata") : result.message();
    return false;
}

QString ConnectionMessage(PGconn* connection)
{
    return connection ? oneLine(PQerrorMessage(connection)) : QStringLiteral("nessuna connessione");
}

} // namespace Server::Pg
