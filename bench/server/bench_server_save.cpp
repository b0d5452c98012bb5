// Saving one booking of a 1,000,000-row event kept on a PostgreSQL server on
// this machine, as Salva e chiudi does, beside the least a save can cost in
// the same run: one transaction that locks the list, rewrites one row, stamps
// the list and tells the other desks. And the time from a commit on one desk
// to the rows shown on another desk that has the event open. The throwaway
// cluster syncs what it writes (fsync and full-page writes on), as a
// production server; both sides use connections already made.
#include "common/BenchMain.h"
#include "support/StoreCalls.h"
#include "core/rows/Rows.h"
#include "core/sharing/SharedSave.h"
#include "server/Pg.h"
#include "server/ServerConnection.h"
#include "server/ServerLists.h"
#include "server/ServerSchema.h"
#include "server/ServerStore.h"
#include "support/PgCluster.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <benchmark/benchmark.h>

namespace {

constexpr int EventRows = 1000000;
const QString Database = QStringLiteral("velmora");
const QString EventName = QStringLiteral("Un milione");

QString seatAt(int i)
{
    return QStringLiteral("Settore %1 fila %2 posto %3").arg(i / 10000).arg(i / 40 % 250).arg(i % 40 + 1);
}

// Booking rows as a screen writes them, one in five booked.
RowList eventRows()
{
    QByteArray bytes;
    bytes.reserve(qsizetype(EventRows) * (Rows::BookingRowWidth + 2));
    for (int i = 0; i < EventRows; ++i) {
        const QString row = i % 5 == 0
                                ? Rows::MakeBookingRow(seatAt(i), QStringLiteral("Persona numero %1").arg(i),
                                                       QStringLiteral("333 %1").arg(i))
                                : Rows::MakeBookingRow(seatAt(i), QString(), QString());
        bytes += row.toLatin1() + "\r\n";
    }
    return *Rows::LoadRowsFromBytes(bytes);
}

struct Context {
    PgCluster cluster;
    Server::Settings settings;
    Server::Connection bare;
    qint64 listId = 0;
    std::unique_ptr<ServerStore> deskA;
    std::unique_ptr<ServerStore> deskB;
    std::unique_ptr<ListSession> listA;
    std::unique_ptr<ListSession> listB;
    RowList shownB;
    int bookings = 0;

    Context()
    {
        QString error;
        cluster.setDurable(true);
        if (!cluster.start(&error) || !cluster.createDatabase(Database, &error))
            qFatal("cannot start the benchmark server: %s", qPrintable(error));
        settings.hosts = QStringList{cluster.socketFolder()};
        settings.ports = QList<int>{cluster.port()};
        settings.database = Database;
        settings.user = PgCluster::Superuser();
        settings.statementTimeoutSeconds = 0;
        StoreFailure failure;
        if (!bare.open(settings, &failure) || !Server::Schema::Prepare(bare, &failure))
            qFatal("%s", qPrintable(failure.cause));
        Server::Lists lists(bare);
        if (lists.createEvent(EventName) != Server::Lists::Created::Created ||
            !lists.write(ListRef::Event(EventName), eventRows(), &failure))
            qFatal("cannot write the benchmark event: %s", qPrintable(failure.cause));
        cluster.psql(Database, QStringLiteral("VACUUM ANALYZE velmora.rows"));
        QString id;
        cluster.psql(Database, QStringLiteral("SELECT id FROM velmora.lists WHERE kind = 1"), &id);
        listId = id.trimmed().toLongLong();

        const QString path = QStringLiteral("/server/") + EventName + QStringLiteral(".eve");
        deskA = std::make_unique<ServerStore>(settings);
        deskB = std::make_unique<ServerStore>(settings);
        listA = deskA->open(EventOf(path));
        listB = deskB->open(EventOf(path));
        if (listA->open().status != ListSession::Opened::Status::Loaded)
            qFatal("desk A cannot open the event");
        const ListSession::Opened opened = listB->open();
        if (opened.status != ListSession::Opened::Status::Loaded)
            qFatal("desk B cannot open the event");
        shownB = opened.rows;
    }

    // Desk A's rows with one more seat booked, as the screen has them.
    RowList booked()
    {
        RowList shown = listA->loaded();
        const int position = int((qint64(++bookings) * 7919) % EventRows);
        shown.select(position);
        shown.replaceSelected(Rows::MakeBookingRow(
            seatAt(position), QStringLiteral("Prenotazione %1").arg(bookings), QStringLiteral("555")));
        return shown;
    }
};

Context* context = nullptr;

void setUp(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
}

// Salva e chiudi of one booking, nothing else changed and nobody else saving.
void SaveOneBooking(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const RowList shown = context->booked();
        state.ResumeTiming();
        const ListSession::Saved result = context->listA->save(shown, {});
        if (result.outcome != ListSession::Outcome::Saved)
            state.SkipWithError("the booking was not saved");
    }
}
BENCHMARK(SaveOneBooking)->Apply(setUp);

// The yardstick: the statements a save of one row cannot do without.
void BareOneRowTransaction(benchmark::State& state)
{
    namespace Pg = Server::Pg;
    PGconn* pg = context->bare.pg();
    // A row rewritten with its own bytes: the desks' copies stay true.
    const Pg::Result key = Pg::Exec(
        pg, "SELECT sort_key::text, bytes FROM velmora.rows WHERE list_id = $1 ORDER BY sort_key LIMIT 1",
        {Pg::Int(context->listId)});
    const QString sortKey = key.text(0, 0);
    const QByteArray row = key.bytes(0, 1);
    int run = 0;
    for (auto _ : state) {
        ++run;
        Pg::Transaction transaction(pg);
        bool ok = transaction.begun();
        ok = ok && Pg::Exec(pg, "SELECT version FROM velmora.lists WHERE id = $1 FOR UPDATE",
                            {Pg::Int(context->listId)})
                       .ok();
        ok = ok && Pg::Exec(pg,
                            "UPDATE velmora.rows SET bytes = $3, changed = changed WHERE list_id = $1 AND "
                            "sort_key = $2::numeric",
                            {Pg::Int(context->listId), Pg::Text(sortKey), Pg::Bytes(row)})
                       .ok();
        ok = ok && Pg::Exec(pg, "UPDATE velmora.lists SET last_save = $2 WHERE id = $1",
                            {Pg::Int(context->listId), Pg::Int(run)})
                       .ok();
        ok = ok &&
             Pg::Exec(pg, "SELECT pg_notify('velmora-bench', $1)", {Pg::Text(QString::number(run))}).ok();
        if (!ok || !transaction.commit())
            state.SkipWithError("the bare transaction failed");
    }
}
BENCHMARK(BareOneRowTransaction)->Apply(setUp);

// From the save on desk A to the booking in desk B's rows: the commit, its
// notification, and B taking the changed row in.
void CommitShownElsewhere(benchmark::State& state)
{
    QSignalSpy told(context->listB.get(), &ListSession::savedElsewhere);
    for (auto _ : state) {
        const RowList shown = context->booked();
        const int before = int(told.count());
        QElapsedTimer timer;
        timer.start();
        if (context->listA->save(shown, {}).outcome != ListSession::Outcome::Saved)
            state.SkipWithError("the booking was not saved");
        while (told.count() == before && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        std::optional<ListSession::Update> update = context->listB->takeInChanges(context->shownB);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!update)
            state.SkipWithError(told.count() == before ? "desk B was not told" : "desk B took nothing in");
        else if (!SharedSave::SameRows(update->rows, shown))
            state.SkipWithError("desk B took in other rows");
        else
            context->shownB = std::move(update->rows);
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(CommitShownElsewhere)->Apply(setUp)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication, Context>(argc, argv, context);
}
