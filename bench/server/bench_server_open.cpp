// Opening a 1,000,000-row event kept on a PostgreSQL server on this machine,
// beside psql copying the same rows to standard output, measured in the same
// run on a throwaway cluster that syncs what it writes (fsync and full-page
// writes on, as a production server). Each psql starts its own connection,
// and so does each open here, as a desk's first open does. The other ways of reading the rows through Qt
// SQL are measured too, to show why the program reads them with COPY, and so
// is writing such an event whole, as an import does.
#include "common/BenchMain.h"
#include "core/rows/Rows.h"
#include "server/ServerConnection.h"
#include "server/ServerLists.h"
#include "server/ServerSchema.h"
#include "support/PgCluster.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

namespace {

// OpenEvent() checks each load against this count, so a short read shows up as an error and not as
// a good time.
constexpr int EventRows = 1000000;
const QString Database = QStringLiteral("velmora");
const QString EventName = QStringLiteral("Un milione");

// Booking rows as a screen writes them, one in five booked.
RowList eventRows()
{
    QByteArray bytes;
    // Room for every row and its two-byte line end is taken at once, so the appends below need not
    // keep regrowing the array. The product is worked out in qsizetype, not int.
    bytes.reserve(qsizetype(EventRows) * (Rows::BookingRowWidth + 2));
    for (int i = 0; i < EventRows; ++i) {
        // A sector holds 250 rows of 40 seats, 10,000 in all, so no seat repeats. For i = 12345
        // the sector is 1, the row 308 % 250 = 58 and the seat 25 + 1 = 26.
        const QString seat =
            QStringLiteral("Settore %1 fila %2 posto %3").arg(i / 10000).arg(i / 40 % 250).arg(i % 40 + 1);
        const QString row = i % 5 == 0
                                ? Rows::MakeBookingRow(seat, QStringLiteral("Persona numero %1").arg(i),
                                                       QStringLiteral("333 %1").arg(i))
                                : Rows::MakeBookingRow(seat, QString(), QString());
        bytes += row.toLatin1() + "\r\n";
    }
    return *Rows::LoadRowsFromBytes(bytes);
}

struct Context {
    PgCluster cluster;
    Server::Settings settings;
    Server::Connection connection;
    QString listId;

    Context()
    {
        QString error;
        cluster.setDurable(true);
        if (!cluster.start(&error) || !cluster.createDatabase(Database, &error))
            qFatal("cannot start the benchmark server: %s", qPrintable(error));
        StoreFailure failure;
        settings.hosts = QStringList{cluster.socketFolder()};
        settings.ports = QList<int>{cluster.port()};
        settings.database = Database;
        settings.user = PgCluster::Superuser();
        settings.statementTimeoutSeconds = 0;
        if (!connection.open(settings, &failure) || !Server::Schema::Prepare(connection, &failure))
            qFatal("%s", qPrintable(failure.cause));
        Server::Lists lists(connection);
        if (lists.createEvent(EventName) != Server::Lists::Created::Created ||
            !lists.write(ListRef::Event(EventName), eventRows(), &failure))
            qFatal("cannot write the benchmark event: %s", qPrintable(failure.cause));
        cluster.psql(Database, QStringLiteral("VACUUM ANALYZE velmora.rows"));
        cluster.psql(Database, QStringLiteral("SELECT id FROM velmora.lists WHERE kind = 1"), &listId);
        listId = listId.trimmed();
    }

    // psql as the yardstick: the rows to standard output, thrown away.
    bool psqlCopy(const char* format)
    {
        QProcess psql;
        // The rows go from psql straight to the null device, so this process spends no time
        // reading or buffering them.
        psql.setStandardOutputFile(QProcess::nullDevice());
        // -X keeps a personal psqlrc out of the measurement. The format text is joined directly to
        // STDOUT, so it must be empty or begin with a space, as " (FORMAT binary)" does.
        psql.start(
            PgCluster::BinFolder() + QStringLiteral("/psql"),
            {QStringLiteral("-X"), QStringLiteral("-h"), cluster.socketFolder(), QStringLiteral("-p"),
             QString::number(cluster.port()), QStringLiteral("-U"), PgCluster::Superuser(),
             QStringLiteral("-d"), Database, QStringLiteral("-c"),
             QStringLiteral("\\copy (SELECT bytes FROM velmora.rows WHERE list_id = %1 ORDER BY sort_key) TO "
                            "STDOUT%2")
                 .arg(listId, QLatin1String(format))});
        // Waits without a time limit. A psql that could not be started gives false here too, and
        // the exit code is looked at only after a finished run.
        return psql.waitForFinished(-1) && psql.exitCode() == 0;
    }
};

// Still null when the benchmarks are registered, which happens before main() starts, so it may be
// used only inside a running benchmark.
Context* context = nullptr;

void setUp(benchmark::internal::Benchmark* benchmark)
{
    // One load is long enough to time by itself. The spread comes from the five repetitions, of
    // which only the aggregates are printed.
    benchmark->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}

// A connection of its own, made first, as psql makes one.
void OpenEvent(benchmark::State& state)
{
    for (auto _ : state) {
        StoreFailure failure;
        Server::Connection connection;
        if (!connection.open(context->settings, &failure))
            state.SkipWithError(qPrintable(failure.cause));
        std::optional<Server::Snapshot> list =
            Server::Lists(connection).load(ListRef::Event(EventName), &failure);
        if (!list || list->rows.count() != EventRows)
            state.SkipWithError(qPrintable(failure.cause));
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(OpenEvent)->Apply(setUp);

// Writing a whole event of a million rows in one transaction, as an import
// does; each run writes a new event, deleted afterwards outside the timing.
void WriteEvent(benchmark::State& state)
{
    Server::Lists lists(context->connection);
    const RowList rows = eventRows();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = QStringLiteral("Scrittura %1").arg(++run);
        if (lists.createEvent(name) != Server::Lists::Created::Created)
            state.SkipWithError("cannot create the event");
        state.ResumeTiming();
        StoreFailure failure;
        if (!lists.write(ListRef::Event(name), rows, &failure))
            state.SkipWithError(qPrintable(failure.cause));
        state.PauseTiming();
        lists.deleteEvent(name);
        state.ResumeTiming();
    }
}
BENCHMARK(WriteEvent)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void PsqlCopyText(benchmark::State& state)
{
    // The time includes starting psql and connecting. The work is done in other processes, so the
    // elapsed time is the figure to compare, not this process's CPU time.
    for (auto _ : state) {
        if (!context->psqlCopy(""))
            state.SkipWithError("psql failed");
    }
}
BENCHMARK(PsqlCopyText)->Apply(setUp);

void PsqlCopyBinary(benchmark::State& state)
{
    for (auto _ : state) {
        if (!context->psqlCopy(" (FORMAT binary)"))
            state.SkipWithError("psql failed");
    }
}
BENCHMARK(PsqlCopyBinary)->Apply(setUp);

// The ways Qt SQL alone offers, for comparison.
QSqlDatabase qtDatabase()
{
    const QString name = QStringLiteral("bench");
    // The connection is opened on the first call and found by name afterwards. Both callers fetch
    // it before their loop, so opening it is not timed.
    if (!QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(context->cluster.socketFolder());
        db.setPort(context->cluster.port());
        db.setDatabaseName(Database);
        db.setUserName(PgCluster::Superuser());
        if (!db.open())
            qFatal("cannot open the Qt SQL connection");
    }
    return QSqlDatabase::database(name);
}

void QtForwardOnlySelect(benchmark::State& state)
{
    QSqlDatabase db = qtDatabase();
    for (auto _ : state) {
        QSqlQuery query(db);
        // Must be set before the query runs; it tells the driver that rows already passed need not
        // be kept.
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT bytes FROM velmora.rows WHERE list_id = ? ORDER BY sort_key"));
        query.addBindValue(context->listId.toLongLong());
        if (!query.exec())
            state.SkipWithError("query failed");
        QByteArray bytes;
        while (query.next()) {
            bytes += query.value(0).toByteArray();
            bytes += "\r\n";
        }
        // The rows are joined with the same line ends eventRows() uses and then parsed, so this
        // path too ends in a RowList, as OpenEvent does.
        std::optional<RowList> rows = Rows::LoadRowsFromBytes(std::move(bytes));
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(QtForwardOnlySelect)->Apply(setUp);

void QtStringAgg(benchmark::State& state)
{
    QSqlDatabase db = qtDatabase();
    for (auto _ : state) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // The server joins the whole event into one value. The bytes 0d 0a are added to each row,
        // the last included, which is why the separator itself is empty.
        query.prepare(
            QStringLiteral("SELECT string_agg(bytes || '\\x0d0a'::bytea, ''::bytea ORDER BY sort_key)"
                           " FROM velmora.rows WHERE list_id = ?"));
        query.addBindValue(context->listId.toLongLong());
        // An aggregate without GROUP BY gives exactly one row, so a single next() is enough.
        if (!query.exec() || !query.next())
            state.SkipWithError("query failed");
        std::optional<RowList> rows = Rows::LoadRowsFromBytes(query.value(0).toByteArray());
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(QtStringAgg)->Apply(setUp);

} // namespace

int main(int argc, char** argv)
{
    const int code = RunBenchmarks<QCoreApplication, Context>(argc, argv, context);
    // Runs after the benchmarks have let go of their handles, as Qt requires before a connection
    // is removed. If no Qt SQL benchmark ran, the name is unknown and the call does nothing.
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return code;
}
