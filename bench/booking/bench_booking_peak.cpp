// Peak memory of showing one event archive, one size per process run:
//   QT_QPA_PLATFORM=offscreen bench_booking_peak 1000000
#include "BenchArchive.h"

#include "booking/Evento.h"
#include "core/RowListModel.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    BenchProgram program;
    const QString path = program.writeArchive(QStringLiteral("Peak"), rows);
    const double before = PeakRssMegabytes();
    QElapsedTimer timer;
    timer.start();
    TfrmEvento* screen = program.showEvent(path);
    const qint64 elapsed = timer.elapsed();
    std::printf("rows %d shown %d in %lld ms; peak RSS %.1f MB (%.1f MB before showing)\n", rows,
                int(screen->records()->count()), static_cast<long long>(elapsed), PeakRssMegabytes(), before);
    return 0;
}
