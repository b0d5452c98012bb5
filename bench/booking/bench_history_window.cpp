// The history's window on a million entries against the event screen on a
// million rows, in one run:
//   QT_QPA_PLATFORM=offscreen bench_history_window
#include "BenchArchive.h"
#include "common/BenchMain.h"

#include "booking/Evento.h"
#include "core/history/FolderHistory.h"
#include "core/history/FolderHistoryReader.h"
#include "core/history/HistoryListModel.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "history/Cronologia.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <map>

namespace {

BenchProgram* program = nullptr;

constexpr int Million = 1000000;

// A history of entries bookings, perSave to a save, from three desks.
QString history(int entries, int perSave)
{
    // The key holds both numbers because the same entries split into other saves make a different
    // history; a repeated pair gets the file already written.
    static std::map<std::pair<int, int>, QString> made;
    const auto key = std::make_pair(entries, perSave);
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    const QString path = program->folder() + QStringLiteral("Storia_%1_%2.eve").arg(entries).arg(perSave);
    // The list itself holds one seat, however long the history; its rows are loaded again below to
    // finish the restore.
    if (!Rows::SaveRows(path, QStringList{QStringLiteral("Posto 1")}))
        qFatal("cannot write the list");
    History::FolderRestore restore(path);
    const QString desks[] = {QStringLiteral("CASSA-1"), QStringLiteral("INGRESSO"),
                             QStringLiteral("UFFICIO")};
    // done counts entries across all saves, save only picks the desk in turn. perSave must be at
    // least 1, or done would never advance; a last batch may be shorter, as 25 entries at 10 to a
    // save give 10, 10 and 5.
    for (int done = 0, save = 0; done < entries; ++save) {
        History::SaveStamp stamp =
            History::NewStamp({desks[save % 3], QStringLiteral("operatore")}, QStringLiteral("Storia.eve"));
        std::vector<History::Entry> batch;
        for (int k = 0; k < perSave && done < entries; ++k, ++done) {
            // Seats repeat after 5000 entries while persons do not: entries 7 and 5007 both book
            // Posto 8, at position 7, for Persona 7 and Persona 5007.
            const QString seat = QStringLiteral("Posto %1").arg(done % 5000 + 1);
            History::Entry entry{History::Kind::Booked, {}};
            History::Seat booked;
            // A two-row scratch list gives both sides of the booking: row 0 is the bare seat, row
            // 1 the same seat with its person.
            RowList rows;
            rows.append(seat);
            rows.append(
                Rows::MakeBookingRow(seat, QStringLiteral("Persona %1").arg(done), QStringLiteral("333 1")));
            booked.before = History::Row::Of(rows, 0);
            booked.after = History::Row::Of(rows, 1);
            booked.position = booked.afterPosition = done % 5000;
            entry.seats.push_back(booked);
            batch.push_back(std::move(entry));
        }
        if (!restore.add(stamp, batch))
            qFatal("cannot write the history");
    }
    if (!restore.finish(*Rows::LoadRows(path)))
        qFatal("cannot seal the history");
    made.emplace(key, path);
    return path;
}

QString archive(int rows)
{
    static std::map<int, QString> paths;
    auto found = paths.find(rows);
    if (found == paths.end())
        found = paths.emplace(rows, program->writeArchive(QStringLiteral("Evento_%1").arg(rows), rows)).first;
    return found->second;
}

// The event screen's list of a million rows, as bench_booking times it.
void BM_ShowEvent(benchmark::State& state)
{
    const QString path = archive(int(state.range(0)));
    for (auto _ : state) {
        TfrmEvento* screen = program->showEvent(path);
        // The check and the closing stay out of the time; the next iteration shows the same screen
        // again, so it must be closed first.
        state.PauseTiming();
        if (screen->records()->count() != state.range(0))
            state.SkipWithError("event not shown whole");
        screen->close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The history's window opened on a million entries: the files read, the
// window laid out and painted once.
void BM_ShowHistory(benchmark::State& state)
{
    // Writing the history happens before the loop, so its cost is not measured.
    const QString path = history(int(state.range(0)), int(state.range(1)));
    // Left empty: the count checked below is that of the history's entries, not of these rows.
    RowListModel rows;
    for (auto _ : state) {
        // A new reader in each iteration keeps the reading of the files within the measured time.
        History::FolderReader reader(path, false);
        auto window = std::make_unique<TfrmCronologia>(nullptr, reader, rows, RowMerge::Identity::SeatField,
                                                       QStringLiteral("Storia"));
        window->show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (window->entries()->count() != state.range(0))
            state.SkipWithError("history not listed whole");
        // Destroyed by hand while the clock is stopped; at the end of the scope its teardown would
        // fall after ResumeTiming and be counted.
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Looking for one person among a million entries.
void BM_LookForAPerson(benchmark::State& state)
{
    const QString path = history(int(state.range(0)), int(state.range(1)));
    // One reader serves all the iterations, so making it is not timed.
    History::FolderReader reader(path, false);
    for (auto _ : state) {
        // Persons are numbered from 0 to 999999 here, so exactly one entry carries this number; a
        // history of 777777 entries or fewer would not hold it.
        const std::vector<qsizetype> found = reader.matching(QStringLiteral("Persona 777777"));
        if (found.size() != 1)
            state.SkipWithError("not found once");
    }
}

BENCHMARK(BM_ShowEvent)->Arg(Million)->Unit(benchmark::kMillisecond)->Iterations(5);
// The same million entries as 100000 saves of ten and as a million saves of one, which shows what
// the number of saves adds.
BENCHMARK(BM_ShowHistory)
    ->Args({Million, 10})
    ->Args({Million, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_LookForAPerson)->Args({Million, 10})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication, BenchProgram>(argc, argv, program);
}
