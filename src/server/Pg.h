#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include <libpq-fe.h>

/// Statements sent over libpq's own connection: the SQL text is always a
/// constant of the program and every value travels apart from it as a bound
/// parameter, so no name a user typed can ever become SQL.
namespace Server::Pg {

/// A value bound to a $n placeholder.
struct Param {
    QByteArray data;
    bool binary = false;
    bool null = false;
};
/// Text, sent as UTF-8.
Param Text(const QString& text);
/// Bytes for a bytea parameter, sent as they are.
Param Bytes(const QByteArray& bytes);
Param Int(qint64 value);
/// A one-dimensional array in text form from its elements, each a number
/// written as digits, a sign and a point (nothing for NULL): for int[] and
/// numeric[] parameters.
Param NumberArray(const std::vector<std::optional<QByteArray>>& numbers);
/// A one-dimensional bytea[] in binary form (nothing for NULL).
Param BytesArray(const std::vector<std::optional<QByteArray>>& items);

/// One result, freed with it.
class Result {
public:
    Result() = default;
    explicit Result(PGresult* result) : m_result(result, &PQclear) {}

    PGresult* get() const { return m_result.get(); }
    ExecStatusType status() const;
    /// True for a finished command or a set of rows.
    bool ok() const;
    /// The five characters of the SQLSTATE, empty when there is none.
    QByteArray sqlState() const;
    /// The server's message, on one line.
    QString message() const;

    int rows() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    qint64 integer(int row, int column) const;
    /// A bytea column of a result in text form.
    QByteArray bytes(int row, int column) const;

private:
    std::shared_ptr<PGresult> m_result;
};

/// Runs sql with the parameters, results in text form.
Result Exec(PGconn* connection, const char* sql, std::initializer_list<Param> params = {});

/// The connection's last error on one line (for failures without a result).
QString ConnectionMessage(PGconn* connection);

/// A transaction that rolls back unless committed.
class Transaction {
public:
    /// begin is the whole BEGIN statement (isolation, read only).
    Transaction(PGconn* connection, const char* begin = "BEGIN");
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    /// False with the server's reason when BEGIN failed.
    bool begun(QString* error = nullptr) const;
    bool commit(QString* error = nullptr);

private:
    PGconn* m_connection;
    Result m_begin;
    bool m_open = false;
};

/// SQLSTATEs Velmora tells apart.
inline constexpr char UniqueViolation[] = "23505";
inline constexpr char InsufficientPrivilege[] = "42501";
inline constexpr char UndefinedTable[] = "42P01";
/// lock_timeout ran out.
inline constexpr char LockNotAvailable[] = "55P03";

} // namespace Server::Pg
