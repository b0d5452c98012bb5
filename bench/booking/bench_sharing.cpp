// Salva e chiudi of a large event when the folder is shared, driven offscreen:
//   QT_QPA_PLATFORM=offscreen bench_sharing
// In the same run: the save without the sharing check (no lock, no second
// read), with the check and nothing changed elsewhere, and with a merge of
// 100 bookings saved meanwhile by another workstation.
#include "BenchArchive.h"
#include "common/BenchMain.h"

#include "booking/Evento.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "core/sharing/SharedSave.h"
#include "kit/PictureButton.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

namespace {

BenchProgram* program = nullptr;

enum class Case { Unchecked, Checked, Merging };

double saveOnce(const QString& path, const QStringList& original, const QStringList& theirs, Case kind,
                int rows)
{
    if (!Rows::SaveRows(path, original))
        qFatal("cannot write the archive");
    TfrmEvento* screen = program->showEvent(path);
    // This workstation books one seat ...
    screen->records()->select(rows / 2 + 3);
    screen->records()->replaceSelected(
        Rows::MakeBookingRow(QStringLiteral("Posto %1").arg(rows / 2 + 4), QStringLiteral("Qui"), {}));
    // ... while the other saved its own 100 bookings.
    if (kind == Case::Merging && !Rows::SaveRows(path, theirs))
        qFatal("cannot write the other version");
    SharedSave::Seam::SetCheckEnabled(kind != Case::Unchecked);
    QElapsedTimer timer;
    timer.start();
    screen->btnSalva_e_Chiudi->click();
    const double ms = timer.nsecsElapsed() / 1e6;
    SharedSave::Seam::SetCheckEnabled(true);
    if (screen->isVisible())
        qFatal("the screen did not close");
    return ms;
}

void BM_SharedSaveAndClose(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QString path = program->writeArchive(QStringLiteral("Condiviso"), rows);
    const QStringList original = Rows::LoadRows(path)->toStrings();
    QStringList theirs = original;
    for (int k = 0; k < 100; ++k) {
        const int at = (k * 991 + 7) % rows;
        theirs[at] = Rows::Trim(Rows::MakeBookingRow(Rows::SplitBookingRow(original[at]).seat,
                                                     QStringLiteral("Altra %1").arg(k), QStringLiteral("1")));
    }
    double unchecked = 0;
    double checked = 0;
    double merging = 0;
    for (auto _ : state) {
        unchecked += saveOnce(path, original, theirs, Case::Unchecked, rows);
        checked += saveOnce(path, original, theirs, Case::Checked, rows);
        merging += saveOnce(path, original, theirs, Case::Merging, rows);
        const QStringList saved = Rows::LoadRows(path)->toStrings();
        if (Rows::SplitBookingRow(saved[(7 * 991 + 7) % rows]).person != QLatin1String("Altra 7"))
            state.SkipWithError("the other workstation's bookings were not merged");
    }
    const double n = double(state.iterations());
    state.counters["unchecked_ms"] = unchecked / n;
    state.counters["checked_ms"] = checked / n;
    state.counters["merging_ms"] = merging / n;
    state.counters["checked_x"] = checked / unchecked;
    state.counters["merging_x"] = merging / unchecked;
}

} // namespace

BENCHMARK(BM_SharedSaveAndClose)->Arg(100000)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv, program);
}
