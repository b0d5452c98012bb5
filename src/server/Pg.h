#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include <libpq-fe.h>

/// Statements sent over libpq's own connection: the SQL text is always a
/// constant of the program and every value travels apart from it as a bound
/// parameter, so no name a user typed can ever become SQL.
///
/// No statement waits on the network for ever: on a connection given its
/// limits (Watch), every statement of this layer, COPY included, has a
/// deadline the desk keeps itself. When it passes, a cancel request goes to
/// the server; when even that has no effect in time, the connection is
/// given up. The server's own statement_timeout cannot do this: it does not
/// reach a commit waiting for a synchronous standby, nor a network that went
/// silent.
namespace Server::Pg {

/// How long a statement may go unanswered.
struct Limits {
    /// From sending a statement to its last answer, then a cancel request
    /// goes out; 0 for no deadline.
    int answerMilliseconds = 0;
    /// From the cancel request to the answer, then the connection is given up.
    int cancelMilliseconds = 10000;
    /// Set from any thread by whoever gives up waiting (a person pressing
    /// "Annulla"): the statement under way, and each one started while it
    /// stays set, is treated at once as past its deadline, except that the
    /// cancel request has only interruptMilliseconds to take effect before
    /// the connection is given up. Nothing when null.
    const std::atomic<bool>* interrupted = nullptr;
    int interruptMilliseconds = 1000;
};
/// Every statement of this layer on connection keeps to limits until
/// Unwatch. The connection is put in libpq's nonblocking mode, and its
/// notices are taken in by this layer (never printed).
void Watch(PGconn* connection, const Limits& limits);
/// Before the connection is finished.
void Unwatch(PGconn* connection);

/// What became of a statement, beyond its result.
enum class Fate {
    Answered,  // the server answered within the deadline (or there was none)
    Cancelled, // the deadline passed, a cancel request went out, and the server answered
    Abandoned, // not even the cancel request had an effect in time: the connection was given up
    Lost,      // the connection broke before the answer (or there was none)
};
/// The fate of the last statement this layer ran on connection.
Fate LastFate(PGconn* connection);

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
    explicit Result(PGresult* result, Fate fate = Fate::Answered, bool warned = false)
        : m_result(result, &PQclear), m_fate(result ? fate : Fate::Lost), m_warned(warned)
    {
    }

    PGresult* get() const { return m_result.get(); }
    ExecStatusType status() const;
    /// True for a finished command or a set of rows.
    bool ok() const;
    /// The five characters of the SQLSTATE, empty when there is none.
    QByteArray sqlState() const;
    /// The server's message, on one line.
    QString message() const;
    /// Whether the deadline passed, and what came of it.
    Fate fate() const { return m_fate; }
    /// The deadline passed and the answer never came: the connection was
    /// given up, or broke. A commit may then have been made or not.
    bool unanswered() const { return m_fate == Fate::Abandoned || m_fate == Fate::Lost; }
    /// The server sent a WARNING with the answer (a commit whose wait for a
    /// synchronous standby was cancelled says so).
    bool warned() const { return m_warned; }

    int rows() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    qint64 integer(int row, int column) const;
    /// A bytea column of a result in text form.
    QByteArray bytes(int row, int column) const;

private:
    std::shared_ptr<PGresult> m_result;
    Fate m_fate = Fate::Lost;
    bool m_warned = false;
};

/// Runs sql with the parameters, results in text form.
Result Exec(PGconn* connection, const char* sql, std::initializer_list<Param> params = {});

/// Runs a COPY ... TO STDOUT: take receives each piece of data as it comes
/// (once it returns false, the rest is read and dropped). The command's
/// result: a failure to start, the server's error, or its completion.
Result CopyOut(PGconn* connection, const char* sql, const std::function<bool(QByteArrayView)>& take);

/// A statement under way, kept to its deadline (Pg.cpp).
class Exchange;

/// A COPY ... FROM STDIN, under the connection's deadline from its start
/// to its end.
class CopyIn {
public:
    CopyIn(PGconn* connection, const char* sql);
    ~CopyIn();
    CopyIn(const CopyIn&) = delete;
    CopyIn& operator=(const CopyIn&) = delete;

    /// Whether the server took the COPY; else why not (start()).
    bool started() const { return m_start.status() == PGRES_COPY_IN; }
    const Result& start() const { return m_start; }
    /// Sends a piece; false when the connection failed or the deadline passed.
    bool put(const char* data, qsizetype size);
    /// Ends the COPY, as a failure with error when given; its result.
    Result end(const char* error = nullptr);

private:
    std::unique_ptr<Exchange> m_exchange;
    Result m_start;
};

/// The connection's last error on one line (for failures without a result).
QString ConnectionMessage(PGconn* connection);

/// What came of a COMMIT.
enum class Commit {
    Done,
    /// Made on the server, whose wait for its synchronous standby was
    /// cancelled at the deadline: not known to be on any standby yet.
    Unconfirmed,
    /// Not made: the transaction had failed, or the server refused it.
    Undone,
    /// The answer never came (the connection broke or was given up): made
    /// or not, only the server can tell.
    Unknown,
};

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
    /// True when the commit was made (Done or Unconfirmed: outcome()).
    bool commit(QString* error = nullptr);
    /// What came of commit(); Undone before it.
    Commit outcome() const { return m_outcome; }

private:
    PGconn* m_connection;
    Result m_begin;
    bool m_open = false;
    Commit m_outcome = Commit::Undone;
};

/// One bound for all the lock waits of a step (opening a list, saving it),
/// told as one figure: each statement of the step that may wait for a lock
/// is given, as its lock_timeout, what is left of the step's budget, so the
/// waits together never pass it. The budget runs on the desk's monotonic
/// clock from the step's start.
class LockBudget {
public:
    /// milliseconds: the whole step's; 0 for none of its own (each wait
    /// then keeps to the installation's LockTimeout alone).
    explicit LockBudget(int milliseconds);

    /// In a transaction: lock_timeout for the rest of it is what is left
    /// (1 ms at least, so that a budget spent fails at once rather than
    /// waiting without bound). False, with the server's reason, when the
    /// setting was refused.
    bool apply(PGconn* connection, QString* reason = nullptr) const;
    /// What is left, in milliseconds (0 when spent; -1 without a bound).
    qint64 left() const;
    bool spent() const { return left() == 0; }
    int milliseconds() const { return m_milliseconds; }

private:
    int m_milliseconds;
    qint64 m_start;
};

/// SQLSTATEs Velmora tells apart.
inline constexpr char UniqueViolation[] = "23505";
inline constexpr char InsufficientPrivilege[] = "42501";
inline constexpr char UndefinedTable[] = "42P01";
/// lock_timeout ran out.
inline constexpr char LockNotAvailable[] = "55P03";
/// The statement was cancelled: its statement_timeout, or a cancel request.
inline constexpr char QueryCanceled[] = "57014";

} // namespace Server::Pg
