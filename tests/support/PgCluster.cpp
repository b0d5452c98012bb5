/*
 * Runs a private PostgreSQL server in a temporary folder for tests. A cluster is made either by
 * initdb, which start calls when needed, or as a copy of a running primary; after that start and
 * stop work on the same folder and port. Server programs go through run, under the postgres
 * account when the test is root, and SQL goes through psql over the Unix socket in that folder.
 * The destructor stops the server and removes the folder, and a detached shell does the same if
 * the test process dies first.
 */
#include "PgCluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Gives false back so that a caller can report and return in one statement; error may be null.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// PostgreSQL's server programs refuse to run as root, so this decides whether they are started
// under another account.
bool isRoot()
{
    return ::geteuid() == 0;
}

// A port nobody listens on right now; the server may still lose it to
// another process before it binds, so starting is tried a few times.
int freePort()
{
    // Port 0 lets the kernel choose a free loopback port, which getsockname reads back before the
    // socket is closed. Returns 0 when any step fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace

// The server is stopped before its files go. Removing the folder is also what ends the watcher.
PgCluster::~PgCluster()
{
    if (m_running)
        stop();
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

int PgCluster::FreePort()
{
    return freePort();
}

// An empty variable counts as unset.
QString PgCluster::BinFolder()
{
    const QString configured = qEnvironmentVariable("VELMORA_PG_BIN");
    return configured.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin") : configured;
}

// True only when the program ended normally with exit code 0. The output holds its standard output
// and errors together and is handed over on failure too, so callers can put it in their message.
bool PgCluster::run(const QString& program, const QStringList& arguments, QString* output, bool asServer,
                    const QByteArray& input) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString path = BinFolder() + QLatin1Char('/') + program;
    // The "--" ends runuser's own options, so those that follow reach the program.
    if (asServer && isRoot())
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), Superuser(), QStringLiteral("--"), path} + arguments);
    else
        process.start(path, arguments);
    if (!input.isEmpty())
        process.write(input);
    // Without this a program reading standard input, as psql does here, would never see its end
    // and would wait until the time runs out.
    process.closeWriteChannel();
    // Two minutes. Also false when the program could not be started at all.
    const bool finished = process.waitForFinished(120000);
    if (!finished)
        process.kill();
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Checks the programs and the account before it makes anything, then sets m_folder and m_log. Both
// ways of making a cluster go through here.
bool PgCluster::makeFolder(QString* error)
{
    if (!QFileInfo(BinFolder() + QStringLiteral("/initdb")).isExecutable() ||
        !QFileInfo(BinFolder() + QStringLiteral("/pg_ctl")).isExecutable())
        return fail(error,
                    QStringLiteral("the PostgreSQL 15 server binaries are not in %1: install the Debian "
                                   "package postgresql-15 (scripts/packages.sh lists it among the test "
                                   "packages) or set VELMORA_PG_BIN")
                        .arg(BinFolder()));
    // Stays null when not root, and the folder then keeps its owner.
    const passwd* account = isRoot() ? ::getpwnam("postgres") : nullptr;
    if (isRoot() && !account)
        return fail(error, QStringLiteral("running as root, and there is no \"postgres\" account to run the "
                                          "server as (the postgresql-15 package creates it)"));
    // A Unix socket path has room for about a hundred bytes, and the folder
    // goes into pg_ctl's option string and a shell script: short and plain.
    QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/velmora-pg-XXXXXX";
    // The fixed part is 18 bytes, so a temporary path of up to 42 bytes is used and a longer one
    // gives way to /tmp. The server still has to add its socket's file name to this path.
    if (pattern.size() > 60 || pattern.contains(' ') || pattern.contains('\''))
        pattern = "/tmp/velmora-pg-XXXXXX";
    // Replaces the X's in pattern itself and makes the folder open to its owner alone, which is
    // why it must be handed to the postgres account below.
    if (!::mkdtemp(pattern.data()))
        return fail(error, QStringLiteral("cannot make a temporary folder for the cluster"));
    m_folder = QFile::decodeName(pattern);
    m_log = m_folder + QStringLiteral("/server.log");
    if (account && ::chown(pattern.constData(), account->pw_uid, account->pw_gid) != 0)
        return fail(error, QStringLiteral("cannot give %1 to the postgres account").arg(m_folder));
    // Only once the folder exists, since the watcher ends as soon as it is missing; and before any
    // cluster is made, so a half-made one is cleared away too.
    startWatcher();
    return true;
}

// Trust authentication lets psql in without a password, and the C locale keeps sorting the same on
// every machine. m_created is set only after initdb succeeds.
bool PgCluster::create(QString* error)
{
    if (!makeFolder(error))
        return false;
    QString output;
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), m_folder + QStringLiteral("/data"), QStringLiteral("-U"), Superuser(),
              QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--locale=C"), QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")},
             &output, true))
        return fail(error, QStringLiteral("initdb failed: %1").arg(output));
    m_created = true;
    return true;
}

void PgCluster::startWatcher()
{
    // Waits for this process to end; if the cluster is still there then, the
    // test died without cleaning up: stop the server and remove the folder.
    const QString stopCommand =
        (isRoot() ? QStringLiteral("runuser -u postgres -- ") : QString()) +
        QStringLiteral("'%1/pg_ctl' -D '%2/data' -m immediate -w stop").arg(BinFolder(), m_folder);
    // kill -0 sends no signal and only asks whether the process exists, once a second. A folder
    // already removed ends the loop with nothing to do. The server is stopped before the removal,
    // as in the destructor.
    const QString script =
        QStringLiteral("while kill -0 %1 2>/dev/null && [ -d '%2' ]; do sleep 1; done; "
                       "if [ -d '%2' ]; then %3; rm -rf '%2'; fi")
            .arg(QString::number(QCoreApplication::applicationPid()), m_folder, stopCommand);
    QProcess watcher;
    watcher.setProgram(QStringLiteral("/bin/sh"));
    watcher.setArguments({QStringLiteral("-c"), script});
    // Holds no pipe of the test, so whoever reads the test's output is not kept waiting.
    watcher.setStandardInputFile(QProcess::nullDevice());
    watcher.setStandardOutputFile(QProcess::nullDevice());
    watcher.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so the shell outlives the process it watches.
    watcher.startDetached();
}

// Makes the cluster if there is none yet, and does nothing when it already runs. Up to five
// attempts are made.
bool PgCluster::start(QString* error)
{
    if (!m_created && !create(error))
        return false;
    if (m_running)
        return true;
    QString output;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A port once chosen is kept over stop and start, so connection settings stay good after a
        // restart. Only a failed attempt picks another.
        if (m_port == 0 || attempt > 0)
            m_port = freePort();
        // A commit answered is written to the log (synced only when durable),
        // so a server stopped at once, as a crash would, keeps every commit
        // it answered.
        QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=%3 "
                                         "-c synchronous_commit=on -c full_page_writes=%3")
                              .arg(m_port)
                              .arg(m_folder, m_durable ? QStringLiteral("on") : QStringLiteral("off"));
        // A standby is known to its primary by this name.
        if (!m_name.isEmpty())
            options += QStringLiteral(" -c cluster_name=%1").arg(m_name);
        // -w waits until the server answers, at most the 60 seconds of -t, so a true return means
        // it takes connections.
        if (run(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), m_folder + QStringLiteral("/data"), QStringLiteral("-l"), m_log,
                 QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"),
                 options, QStringLiteral("start")},
                &output, true)) {
            m_running = true;
            return true;
        }
    }
    // With -l the server's own messages go to the log and not to pg_ctl's output, so the reason
    // for a failed start is read from there.
    QFile log(m_log);
    const QString logText = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    return fail(error, QStringLiteral("the test server did not start: %1 %2").arg(output, logText));
}

// Immediate mode skips the closing checkpoint, and the next start recovers from the write-ahead
// log. m_running stays set if pg_ctl fails, so the destructor tries again.
bool PgCluster::stop(QString* error)
{
    if (!m_running)
        return true;
    QString output;
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), m_folder + QStringLiteral("/data"), QStringLiteral("-m"),
              QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
             &output, true))
        return fail(error, QStringLiteral("pg_ctl stop failed: %1").arg(output));
    m_running = false;
    return true;
}

// -A and -t leave bare values without headings or alignment, which callers compare after trimming.
// ON_ERROR_STOP turns a failed statement into a failed exit code, and -X keeps a user's psqlrc
// out. A host that is a folder path means the Unix socket.
bool PgCluster::psql(const QString& database, const QString& sql, QString* output) const
{
    // Through standard input: a statement may be far longer than an argument can be.
    return run(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), m_folder,
                QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-U"), Superuser(),
                QStringLiteral("-d"), database, QStringLiteral("-f"), QStringLiteral("-")},
               output, false, sql.toUtf8() + "\n");
}

// The name goes into the statement unquoted, so it must be a plain identifier, and the server
// folds it to lower case: Orders becomes orders.
bool PgCluster::createDatabase(const QString& name, QString* error) const
{
    QString output;
    if (psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name), &output))
        return true;
    return fail(error, output);
}

// Takes the place of create for a standby, so it must come before the first start, and the primary
// must be running. It does not start the standby.
bool PgCluster::makeStandbyOf(const PgCluster& primary, const QString& name, QString* error)
{
    if (m_created)
        return fail(error, QStringLiteral("the cluster exists already"));
    if (!QFileInfo(BinFolder() + QStringLiteral("/pg_basebackup")).isExecutable())
        return fail(error, QStringLiteral("pg_basebackup is not in %1").arg(BinFolder()));
    if (!makeFolder(error))
        return false;
    // -R leaves standby.signal and the primary's address in the copy.
    QString output;
    // Run as the server account so that the copy belongs to it. -X stream carries along the log
    // written during the copy, which the copy needs to be consistent, and a fast checkpoint saves
    // waiting for the primary's next regular one.
    if (!run(QStringLiteral("pg_basebackup"),
             {QStringLiteral("-D"), m_folder + QStringLiteral("/data"), QStringLiteral("-h"),
              primary.socketFolder(), QStringLiteral("-p"), QString::number(primary.port()),
              QStringLiteral("-U"), Superuser(), QStringLiteral("-R"), QStringLiteral("-X"),
              QStringLiteral("stream"), QStringLiteral("-c"), QStringLiteral("fast"),
              QStringLiteral("--no-sync")},
             &output, true))
        return fail(error, QStringLiteral("pg_basebackup failed: %1").arg(output));
    // Kept for start, which passes it on as cluster_name.
    m_name = name;
    m_created = true;
    return true;
}

// Needs a running standby. With -w it returns once the promotion is complete, or fails after 60
// seconds.
bool PgCluster::promote(QString* error)
{
    QString output;
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), m_folder + QStringLiteral("/data"), QStringLiteral("-w"),
              QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("promote")},
             &output, true))
        return fail(error, QStringLiteral("pg_ctl promote failed: %1").arg(output));
    return true;
}

// Needs a running server and returns only when a new session sees the value. An empty list turns
// synchronous replication off.
bool PgCluster::setSynchronousStandbys(const QString& names, QString* error)
{
    QString quoted = names;
    // A quote inside an SQL literal is written twice: a'b becomes a''b.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    QString output;
    // ALTER SYSTEM may not run inside a transaction block; psql reading from standard input sends
    // the two statements one after the other, each on its own.
    if (!psql(QStringLiteral("postgres"),
              QStringLiteral("ALTER SYSTEM SET synchronous_standby_names = '%1';\nSELECT pg_reload_conf();")
                  .arg(quoted),
              &output))
        return fail(error, output);
    // The server reads its settings again a moment later: a new session
    // then has the new value.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (psql(QStringLiteral("postgres"), QStringLiteral("SHOW synchronous_standby_names"), &output) &&
            output.trimmed() == names)
            return true;
        ::usleep(50000);
    }
    return fail(error, QStringLiteral("the server did not take synchronous_standby_names: %1").arg(output));
}

// Waits until this standby has replayed what the primary had written at the time of the call;
// later writes are not waited for. Both servers must be running.
bool PgCluster::caughtUp(const PgCluster& primary, QString* error) const
{
    QString lsn;
    if (!primary.psql(QStringLiteral("postgres"), QStringLiteral("SELECT pg_current_wal_lsn()"), &lsn))
        return fail(error, lsn);
    lsn = lsn.trimmed();
    // At least thirty seconds of waiting. A failed query ends it at once, while an empty answer,
    // as when nothing has been replayed yet, counts as still behind.
    for (int attempt = 0; attempt < 600; ++attempt) {
        QString behind;
        // The cast compares log positions by value; as text, 0/9000000 would come after
        // 0/10000000.
        if (!psql(QStringLiteral("postgres"),
                  QStringLiteral("SELECT pg_last_wal_replay_lsn() >= '%1'::pg_lsn").arg(lsn), &behind))
            return fail(error, behind);
        if (behind.trimmed() == QLatin1String("t"))
            return true;
        ::usleep(50000);
    }
    return fail(error, QStringLiteral("the standby did not catch up with %1").arg(lsn));
}

// Runs a script from a file, which leaves standard input free for the answers to its prompts. It
// starts psql itself because run has no way to give the child a session of its own. Without -A and
// -t the output keeps psql's table layout.
bool PgCluster::psqlFile(const QString& database, const QString& path, const QByteArray& answers,
                         QString* output) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A session of its own has no terminal: psql's prompts read standard input.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(BinFolder() + QStringLiteral("/psql"),
                  {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                   QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), m_folder, QStringLiteral("-p"),
                   QString::number(m_port), QStringLiteral("-U"), Superuser(), QStringLiteral("-d"), database,
                   QStringLiteral("-f"), path});
    // Written before any prompt appears; psql reads them from the pipe as it asks, so they must
    // stand in the order of the prompts, one a line.
    process.write(answers);
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(120000);
    if (!finished)
        process.kill();
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Replaces the whole access file. The server takes the first line that fits a connection, so the
// order of lines matters, and they must still admit the superuser over the socket if psql is to be
// used afterwards.
bool PgCluster::setAccess(const QStringList& lines, QString* error)
{
    QFile file(m_folder + QStringLiteral("/data/pg_hba.conf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0)
        return fail(error, QStringLiteral("cannot write %1").arg(file.fileName()));
    // Closing writes out what is still buffered, so the reload cannot find half a file.
    file.close();
    QString output;
    // This session still enters under the old rules; the new ones hold for connections made after
    // the reload.
    if (!psql(QStringLiteral("postgres"), QStringLiteral("SELECT pg_reload_conf()"), &output))
        return fail(error, output);
    // The server reads the file again a moment later.
    ::usleep(500000);
    return true;
}
