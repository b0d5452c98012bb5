// The seat assignment screen with large events, driven offscreen:
//   QT_QPA_PLATFORM=offscreen bench_booking
#include "BenchArchive.h"
#include "common/BenchMain.h"
#include "common/RawFile.h"

#include "booking/Evento.h"
#include "booking/Prenota_Posto.h"
#include "core/files/FileStore.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "kit/ModalDialog.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <deque>
#include <map>
#include <utility>

namespace {

BenchProgram* program = nullptr;

// One archive per size, written once for the whole run.
QString archive(int rows)
{
    static std::map<int, QString> paths;
    auto found = paths.find(rows);
    if (found == paths.end())
        found = paths.emplace(rows, program->writeArchive(QStringLiteral("Evento_%1").arg(rows), rows)).first;
    return found->second;
}

void closeScreen(TfrmEvento* screen)
{
    screen->close();
    QCoreApplication::processEvents();
}

void BM_ShowArchive(benchmark::State& state)
{
    const QString path = archive(int(state.range(0)));
    for (auto _ : state) {
        TfrmEvento* screen = program->showEvent(path);
        state.PauseTiming();
        if (screen->records()->count() != state.range(0))
            state.SkipWithError("archive not shown whole");
        closeScreen(screen);
        state.ResumeTiming();
    }
}

// A name booked once, near the middle: each repeated step goes round the whole list.
void BM_SearchStep(benchmark::State& state)
{
    const int rows = int(state.range(0));
    TfrmEvento* screen = program->showEvent(archive(rows));
    screen->txtTrova->setText(BenchProgram::personOf(rows / 2 / 5 * 5) + QStringLiteral("  "));
    screen->btnTrova->click();
    for (auto _ : state)
        screen->btnTrova->click();
    if (screen->records()->selectedIndex() != rows / 2 / 5 * 5 - 1)
        state.SkipWithError("the match was not selected");
    closeScreen(screen);
}

void BM_Summary(benchmark::State& state)
{
    TfrmEvento* screen = program->showEvent(archive(int(state.range(0))));
    for (auto _ : state)
        screen->btnContaPosti->click(); // the dialog seam closes it at once
    closeScreen(screen);
}

// Bookings whose dialog opened without the focus in the person's field, or
// after which the screen was not active again, as an operator would not find
// them: a faster booking that skipped activating either window would be no
// gain.
int openedUnfocused = 0;

// Chooses the seat as an operator would (the list scrolls to it and is
// painted) and queues the answers the booking dialog will be given.
void chooseAndAnswer(TfrmEvento* screen, int seat)
{
    screen->records()->select(seat);
    QCoreApplication::processEvents();
    Modal::Seam::push([seat](QDialog& d) {
        auto& dialog = static_cast<TfrmPrenota_Posto&>(d);
        if (!dialog.isActiveWindow() || !dialog.txtPersona->hasFocus())
            ++openedUnfocused;
        dialog.txtPersona->setText(QStringLiteral("Cliente %1").arg(seat));
        dialog.txtRecapito->setText(QStringLiteral("02 %1").arg(seat));
        dialog.btnApplica->click();
    });
}

// Every booking after the first (the first waits for the seats to be
// indexed, and BM_FirstBooking times that), on a screen already holding a
// set number of unsaved bookings (the second argument): after each booking
// the oldest is taken back, untimed, so the working copy a booking writes
// stays that size however many times the step is repeated. With none, every
// booking makes the working copy anew, as the first after a save does.
void BM_BookSeat(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const int pending = int(state.range(1));
    TfrmEvento* screen = program->showEvent(archive(rows));
    int resets = 0;
    openedUnfocused = 0;
    QObject::connect(screen->records(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    RowListModel* records = screen->records();
    std::deque<std::pair<int, QString>> unsaved; // seat, its row as loaded
    const auto book = [&](int seat) {
        unsaved.emplace_back(seat, records->at(seat));
        chooseAndAnswer(screen, seat);
        screen->btnPrenota->click();
        QCoreApplication::processEvents();
    };
    const auto takeBackOldest = [&] {
        records->select(unsaved.front().first);
        records->replaceSelected(unsaved.front().second);
        unsaved.pop_front();
    };
    int seat = rows / 3;
    for (int k = 0; k <= pending; ++k, seat += 7)
        book(seat);
    for (auto _ : state) {
        state.PauseTiming();
        while (int(unsaved.size()) > pending)
            takeBackOldest();
        // Under a window manager the screen is active again once the
        // dialog is gone, and repaints what that changes.
        if (!screen->isActiveWindow())
            ++openedUnfocused;
        unsaved.emplace_back(seat, records->at(seat));
        chooseAndAnswer(screen, seat);
        // An operator takes seconds between bookings: the disk has long
        // synced the last working copy when the next booking comes.
        FileStore::WaitForLaterSyncs();
        state.ResumeTiming();
        screen->btnPrenota->click();
        QCoreApplication::processEvents();
        seat += 7;
    }
    // The working copy's own share is bench_core_workingcopy's to time.
    state.counters["model_resets"] = resets;
    if (records->count() != rows || resets != 0 || int(unsaved.size()) != pending + 1)
        state.SkipWithError("booking rebuilt the list");
    if (openedUnfocused != 0)
        state.SkipWithError("the dialog or the screen did not take the activation");
    closeScreen(screen);
}

// The first booking on a screen just opened, half a second after it showed
// (an operator finding the seat): it needs the loaded seats indexed, once,
// to tell a booking from a renamed seat.
void BM_FirstBooking(benchmark::State& state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TfrmEvento* screen = program->showEvent(archive(rows));
        QElapsedTimer looking;
        looking.start();
        while (looking.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        chooseAndAnswer(screen, rows / 2);
        state.ResumeTiming();
        screen->btnPrenota->click();
        QCoreApplication::processEvents();
        state.PauseTiming();
        closeScreen(screen); // its unsaved booking is dropped
        state.ResumeTiming();
    }
}

// The bytes of from written to to as durably as a save writes them (a
// temporary file beside it, synced, renamed over it, the folder synced).
double rawWriteMs(const QString& from, const QString& to)
{
    const std::optional<QByteArray> bytes = RawFile::ReadWhole(from);
    if (!bytes)
        qFatal("cannot read %s", qPrintable(from));
    const QString folder = QFileInfo(to).absolutePath();
    QElapsedTimer timer;
    timer.start();
    if (!RawFile::ReplaceFlushed(to, to + QStringLiteral(".tmp"), folder, *bytes))
        qFatal("raw write failed");
    return timer.nsecsElapsed() / 1e6;
}

// Compared with writing the same bytes as durably, in the same run.
void BM_SaveAndClose(benchmark::State& state)
{
    const QString path = program->writeArchive(QStringLiteral("Salva"), int(state.range(0)));
    double raw = 0;
    double saved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TfrmEvento* screen = program->showEvent(path);
        QElapsedTimer timer;
        state.ResumeTiming();
        timer.start();
        screen->btnSalva_e_Chiudi->click();
        saved += timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        if (screen->isVisible())
            state.SkipWithError("the screen did not close");
        raw += rawWriteMs(path, program->folder() + QStringLiteral("raw.bin"));
        state.ResumeTiming();
    }
    state.counters["raw_write_ms"] = raw / double(state.iterations());
    state.counters["times_raw"] = saved / raw;
}

// The core save alone on the same rows, to tell the screen's share from the file layer's.
void BM_SaveRowsOnly(benchmark::State& state)
{
    const QString path = program->writeArchive(QStringLiteral("Salva"), int(state.range(0)));
    const RowList rows = *Rows::LoadRows(path);
    double raw = 0;
    double saved = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!Rows::SaveRows(path, rows))
            state.SkipWithError("save failed");
        saved += timer.nsecsElapsed() / 1e6;
        state.PauseTiming();
        raw += rawWriteMs(path, program->folder() + QStringLiteral("raw.bin"));
        state.ResumeTiming();
    }
    state.counters["raw_write_ms"] = raw / double(state.iterations());
    state.counters["times_raw"] = saved / raw;
}

} // namespace

BENCHMARK(BM_ShowArchive)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchStep)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Summary)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookSeat)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Args({1000000, 100})
    ->Args({1000000, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstBooking)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAndClose)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRowsOnly)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv, program);
}
