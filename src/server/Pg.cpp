#include "Pg.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

namespace Server::Pg {

namespace {

// libpq's messages end with a line end and may span lines; a message box or
// a progress line wants one.
QString oneLine(const char* message)
{
    return QString::fromUtf8(message).simplified();
}

struct Watched {
    Limits limits;
    Fate last = Fate::Answered;
    bool warned = false;
};

std::mutex& watchLock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_map<PGconn*, Watched>& watched()
{
    static std::unordered_map<PGconn*, Watched> connections;
    return connections;
}

// libpq hands the notices of a connection here, on the thread that reads
// its answers. A WARNING is what a commit says when its wait for a
// synchronous standby was cancelled.
void noticed(void* connection, const PGresult* notice)
{
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (!severity || qstrcmp(severity, "WARNING") != 0)
        return;
    const std::lock_guard lock(watchLock());
    const auto found = watched().find(static_cast<PGconn*>(connection));
    if (found != watched().end())
        found->second.warned = true;
}

// PQcancel opens a connection of its own and waits for it without a
// deadline: on a silent network for as long as the system keeps trying. So
// it runs on a thread of its own, which owns the request and frees it.
void requestCancel(PGconn* connection)
{
    PGcancel* cancel = PQgetCancel(connection);
    if (!cancel)
        return;
    std::thread([cancel] {
        char error[256];
        PQcancel(cancel, error, int(sizeof(error)));
        PQfreeCancel(cancel);
    }).detach();
}

bool copying(const PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH;
}

} // namespace

class Exchange {
public:
    explicit Exchange(PGconn* connection) : m_connection(connection)
    {
        const std::lock_guard lock(watchLock());
        const auto found = watched().find(connection);
        if (found != watched().end()) {
            m_watched = true;
            m_limits = found->second.limits;
            found->second.warned = false;
        }
        m_deadline = m_limits.answerMilliseconds > 0 ? QDeadlineTimer(m_limits.answerMilliseconds)
                                                     : QDeadlineTimer(QDeadlineTimer::Forever);
    }

    ~Exchange()
    {
        if (!m_watched)
            return;
        const std::lock_guard lock(watchLock());
        const auto found = watched().find(m_connection);
        if (found != watched().end())
            found->second.last = m_final;
    }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    PGconn* connection() const { return m_connection; }

    // accepted: what PQsend... returned. The whole statement then goes out.
    bool sent(int accepted) { return accepted == 1 && flush(); }

    bool flush()
    {
        for (;;) {
            const int left = PQflush(m_connection);
            if (left <= 0)
                return left == 0;
            const int ready = wait(POLLIN | POLLOUT);
            if (ready < 0)
                return false;
            if ((ready & POLLIN) && !PQconsumeInput(m_connection))
                return false;
        }
    }

    // The next result, waited for within the deadline; nullptr after the last.
    PGresult* next()
    {
        while (PQisBusy(m_connection) && PQstatus(m_connection) == CONNECTION_OK) {
            if (wait(POLLIN) < 0 || !PQconsumeInput(m_connection))
                break;
        }
        return PQgetResult(m_connection);
    }

    // The results up to the last, as PQexec keeps them, or up to one that
    // starts a COPY.
    Result finish(PGresult* first = nullptr)
    {
        PGresult* last = first;
        while (!(last && (copying(last) || PQstatus(m_connection) == CONNECTION_BAD))) {
            PGresult* result = next();
            if (!result)
                break;
            PQclear(last);
            last = result;
        }
        // No result at all: the connection's own error, as libpq words it.
        if (!last)
            last = PQmakeEmptyPGresult(m_connection, PGRES_FATAL_ERROR);
        const ExecStatusType status = PQresultStatus(last);
        const bool failed = status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE;
        m_final = m_fate;
        if (m_fate != Fate::Abandoned && failed && PQstatus(m_connection) == CONNECTION_BAD)
            m_final = Fate::Lost;
        return Result(last, m_final, warned());
    }

    // Waits until the socket is ready for events, sending the cancel request
    // or giving the connection up as the deadlines pass: what it is ready
    // for, or -1 when it can no longer be waited on.
    int wait(short events)
    {
        for (;;) {
            const int socket = PQsocket(m_connection);
            if (socket < 0)
                return -1;
            if (interruptedNow() && !interrupt())
                return -1;
            pollfd descriptor{socket, events, 0};
            const qint64 left = m_deadline.remainingTime();
            // Someone may give up waiting from another thread: looked at
            // this often.
            qint64 slice = left < 0 ? (1 << 30) : std::min<qint64>(left, 1 << 30);
            if (m_limits.interrupted)
                slice = std::min<qint64>(slice, InterruptLookMilliseconds);
            const int ready = ::poll(&descriptor, 1, int(slice));
            if (ready > 0)
                // A hang-up or an error is read by libpq as what it is.
                return (descriptor.revents & (POLLIN | POLLOUT)) ? descriptor.revents : events;
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return -1;
            if (m_deadline.hasExpired() && !overdue())
                return -1;
        }
    }

private:
    static constexpr int InterruptLookMilliseconds = 100;

    // Given up by someone, for the first time in this statement.
    bool interruptedNow() const
    {
        return m_limits.interrupted && !m_interrupted && m_limits.interrupted->load();
    }

    // As a deadline passing, with a short wait for the cancel request.
    bool interrupt()
    {
        m_interrupted = true;
        const qint64 window = std::min(m_limits.interruptMilliseconds, m_limits.cancelMilliseconds);
        if (m_fate == Fate::Answered) {
            m_fate = Fate::Cancelled;
            requestCancel(m_connection);
            m_deadline = QDeadlineTimer(window);
            return true;
        }
        if (m_fate == Fate::Cancelled && m_deadline.remainingTime() > window)
            m_deadline = QDeadlineTimer(window);
        return m_fate == Fate::Cancelled;
    }

    bool warned() const
    {
        const std::lock_guard lock(watchLock());
        const auto found = watched().find(m_connection);
        return found != watched().end() && found->second.warned;
    }

    bool overdue()
    {
        switch (m_fate) {
        case Fate::Answered:
            m_fate = Fate::Cancelled;
            requestCancel(m_connection);
            m_deadline = QDeadlineTimer(m_limits.cancelMilliseconds);
            return true;
        case Fate::Cancelled:
            // Given up: what libpq reads next is the connection's end.
            m_fate = Fate::Abandoned;
            ::shutdown(PQsocket(m_connection), SHUT_RDWR);
            m_deadline = QDeadlineTimer(1000);
            return true;
        case Fate::Abandoned:
        case Fate::Lost:
            break;
        }
        return false;
    }

    PGconn* m_connection;
    bool m_watched = false;
    Limits m_limits;
    QDeadlineTimer m_deadline;
    Fate m_fate = Fate::Answered;
    Fate m_final = Fate::Answered;
    bool m_interrupted = false;
};

void Watch(PGconn* connection, const Limits& limits)
{
    if (!connection)
        return;
    {
        const std::lock_guard lock(watchLock());
        watched()[connection] = Watched{limits};
    }
    PQsetnonblocking(connection, 1);
    PQsetNoticeReceiver(connection, &noticed, connection);
}

void Unwatch(PGconn* connection)
{
    const std::lock_guard lock(watchLock());
    watched().erase(connection);
}

Fate LastFate(PGconn* connection)
{
    const std::lock_guard lock(watchLock());
    const auto found = watched().find(connection);
    return found != watched().end() ? found->second.last : Fate::Answered;
}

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

Result Exec(PGconn* connection, const char* sql, std::initializer_list<Param> params)
{
    if (!connection)
        return Result();
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    values.reserve(params.size());
    for (const Param& param : params) {
        values.push_back(param.null ? nullptr : param.data.constData());
        lengths.push_back(int(param.data.size()));
        formats.push_back(param.binary ? 1 : 0);
    }
    Exchange exchange(connection);
    exchange.sent(PQsendQueryParams(connection, sql, int(params.size()), nullptr, values.data(),
                                    lengths.data(), formats.data(), 0));
    return exchange.finish();
}

Result CopyOut(PGconn* connection, const char* sql, const std::function<bool(QByteArrayView)>& take)
{
    if (!connection)
        return Result();
    Exchange exchange(connection);
    if (!exchange.sent(PQsendQuery(connection, sql)))
        return exchange.finish();
    PGresult* first = exchange.next();
    if (PQresultStatus(first) != PGRES_COPY_OUT)
        return exchange.finish(first);
    PQclear(first);
    bool taking = true;
    for (;;) {
        char* piece = nullptr;
        const int size = PQgetCopyData(connection, &piece, 1);
        if (size > 0) {
            if (taking)
                taking = take(QByteArrayView(piece, size));
            PQfreemem(piece);
            continue;
        }
        if (size < 0 || exchange.wait(POLLIN) < 0 || !PQconsumeInput(connection))
            break;
    }
    return exchange.finish();
}

CopyIn::CopyIn(PGconn* connection, const char* sql)
{
    if (!connection)
        return;
    m_exchange = std::make_unique<Exchange>(connection);
    if (!m_exchange->sent(PQsendQuery(connection, sql)))
        m_start = m_exchange->finish();
    else
        m_start = m_exchange->finish(m_exchange->next());
}

CopyIn::~CopyIn()
{
    if (started())
        end("interrotto");
}

bool CopyIn::put(const char* data, qsizetype size)
{
    if (!started())
        return false;
    PGconn* connection = m_exchange->connection();
    for (;;) {
        const int queued = PQputCopyData(connection, data, int(size));
        if (queued == 1)
            break;
        if (queued < 0 || m_exchange->wait(POLLOUT) < 0)
            return false;
    }
    return m_exchange->flush();
}

Result CopyIn::end(const char* error)
{
    if (!started())
        return m_start;
    PGconn* connection = m_exchange->connection();
    m_start = Result(); // ended: nothing more goes out
    for (;;) {
        const int queued = PQputCopyEnd(connection, error);
        if (queued != 0 || m_exchange->wait(POLLOUT) < 0)
            break;
    }
    m_exchange->flush();
    return m_exchange->finish();
}

Transaction::Transaction(PGconn* connection, const char* begin)
    : m_connection(connection), m_begin(Exec(connection, begin))
{
    m_open = m_begin.ok();
}

Transaction::~Transaction()
{
    if (m_open && PQstatus(m_connection) == CONNECTION_OK)
        Exec(m_connection, "ROLLBACK");
}

bool Transaction::begun(QString* error) const
{
    if (!m_open && error)
        *error = m_connection ? m_begin.message() : ConnectionMessage(nullptr);
    return m_open;
}

bool Transaction::commit(QString* error)
{
    m_outcome = Commit::Undone;
    if (!begun(error))
        return false;
    m_open = false;
    const Result result = Exec(m_connection, "COMMIT");
    // A transaction that failed earlier ends in a ROLLBACK that reports success.
    if (result.ok() && qstrcmp(PQcmdStatus(result.get()), "COMMIT") == 0) {
        // Cancelled in its wait for a synchronous standby, a commit is made
        // here and says so with a warning; a cancel that came after the
        // commit was done changes nothing.
        m_outcome = result.fate() == Fate::Cancelled && result.warned() ? Commit::Unconfirmed : Commit::Done;
        return true;
    }
    if (result.unanswered()) {
        m_outcome = Commit::Unknown;
    } else if (PQtransactionStatus(m_connection) == PQTRANS_INERROR) {
        // A COMMIT refused leaves the transaction failed, to be rolled back.
        Exec(m_connection, "ROLLBACK");
    }
    if (error)
        *error = result.ok() ? QStringLiteral("la transazione è stata annullata") : result.message();
    return false;
}

LockBudget::LockBudget(int milliseconds) : m_milliseconds(std::max(0, milliseconds))
{
    QElapsedTimer clock;
    clock.start();
    m_start = clock.msecsSinceReference();
}

qint64 LockBudget::left() const
{
    if (m_milliseconds == 0)
        return -1;
    QElapsedTimer clock;
    clock.start();
    return std::max<qint64>(0, m_milliseconds - (clock.msecsSinceReference() - m_start));
}

bool LockBudget::apply(PGconn* connection, QString* reason) const
{
    // No bound of the step's own: the installation's LockTimeout holds.
    if (m_milliseconds == 0)
        return true;
    const Result set =
        Exec(connection, "SELECT set_config('lock_timeout', $1, true)", {Int(std::max<qint64>(1, left()))});
    if (!set.ok() && reason)
        *reason = set.message();
    return set.ok();
}

QString ConnectionMessage(PGconn* connection)
{
    return connection ? oneLine(PQerrorMessage(connection)) : QStringLiteral("nessuna connessione");
}

} // namespace Server::Pg
