// Time and peak memory of showing one event archive, one size per process
// run, beside the least any program could do with the same file: read it
// whole and find its line ends.
//   QT_QPA_PLATFORM=offscreen bench_booking_peak 1000000 [booked percent, 20 if not given]
#include "BenchArchive.h"

#include "booking/Evento.h"
#include "common/RawFile.h"
#include "core/rows/RowListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <malloc.h>

namespace {

double megabytes(qint64 kilobytes)
{
    return kilobytes / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    BenchProgram program;
    const int booked = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20;
    const QString path = program.writeArchive(QStringLiteral("Peak"), rows, booked);
    const qint64 fileSize = QFileInfo(path).size();

    RawFile::ResetPeak();
    const qint64 before = RawFile::StatusKilobytes("VmHWM");
    QElapsedTimer timer;
    timer.start();
    TfrmEvento* screen = program.showEvent(path);
    const double elapsedMs = timer.nsecsElapsed() / 1e6;
    const qint64 peak = RawFile::StatusKilobytes("VmHWM");

    // The reference comes after, so the program starts as it would; the
    // peak is reset on both sides so each shows its own. Like the program's
    // read, each of its reads goes into new memory (a fixed allocation
    // threshold keeps the C library from handing back freed pages, whose
    // first touch is much of the cost on some machines); its time is the
    // best of three reads of the cached file.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    qsizetype lines = 0;
    double referenceMs = 1e9;
    qint64 referencePeak = 0;
    for (int round = 0; round < 3; ++round) {
        RawFile::ResetPeak();
        const qint64 referenceBefore = RawFile::StatusKilobytes("VmRSS");
        timer.start();
        {
            const std::optional<QByteArray> bytes = RawFile::ReadWhole(path);
            if (!bytes)
                qFatal("cannot read %s", qPrintable(path));
            lines = qsizetype(RawFile::LineStarts(*bytes).size());
        }
        referenceMs = qMin(referenceMs, timer.nsecsElapsed() / 1e6);
        if (round == 0)
            referencePeak = RawFile::StatusKilobytes("VmHWM") - referenceBefore;
    }

    const double allowedPeak = megabytes(before) + 1.5 * fileSize / 1048576.0;
    std::printf("file %lld bytes (%.1f MB), %lld lines, %d%% booked\n", static_cast<long long>(fileSize),
                fileSize / 1048576.0, static_cast<long long>(lines), booked);
    std::printf("reference: read whole + line-end scan %.1f ms (best of 3, new memory each); peak +%.1f MB\n",
                referenceMs, megabytes(referencePeak));
    std::printf("rows %d shown %d in %.1f ms (%.2fx the reference); peak RSS %.1f MB (%.1f MB before "
                "showing, +%.1f MB; 1.5x file + before = %.1f MB)\n",
                rows, int(screen->records()->count()), elapsedMs, elapsedMs / referenceMs, megabytes(peak),
                megabytes(before), megabytes(peak - before), allowedPeak);
    return 0;
}
