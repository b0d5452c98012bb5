// Building and rendering the printed list to PDF, from a short list to
// 100,000 rows: time per print and peak memory of the print, beside the
// plainest print of the same rows in the same run: one painter on a printer
// of the same page writing the same PDF, each row's text drawn in the same
// font at its place, a page after each page's rows, nothing else.

#include "core/content/ReportLayout.h"
#include "core/rows/Rows.h"
#include "print/PrintList.h"
#include "print/PrintSeam.h"
#include "print/PrintSetup.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Every third row is a free seat and the others are bookings: of rows 1 to 6, 3 and 6 are free.
// Phone numbers are padded to seven digits, as in 333 0000001, so their length does not grow with
// the count.
QStringList BookingRows(int count)
{
    QStringList rows;
    rows.reserve(count);
    for (int i = 1; i <= count; ++i) {
        rows.append(i % 3 ? Rows::MakeBookingRow(QStringLiteral("Posto %1").arg(i),
                                                 QStringLiteral("Persona numero %1").arg(i),
                                                 QStringLiteral("333 %1").arg(i, 7, 10, QLatin1Char('0')))
                          : Rows::MakeSeatRow(QStringLiteral("Posto %1").arg(i)));
    }
    return rows;
}

// Resident set size now and at its peak since the last reset, in MB.
double ProcStatusMb(const char* key)
{
    // The key includes its colon. A line "VmRSS:   20480 kB" loses the key and the blanks, its
    // first word is 20480, and the result is 20 MB. An unreadable file or an absent key gives 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void ResetPeakRss()
{
    // On Linux, writing 5 here sets the peak back to the current resident size. If the file cannot
    // be opened, the peak read later is that of the whole process so far.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

void PrintToPdf(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QStringList rows = BookingRows(count);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.pdf"));
    PrintSeam::install(PrintSeam::WriteTo(path));
    ResetPeakRss();
    // Read after the rows are built, so that their memory is not counted as growth of the print.
    const double before = ProcStatusMb("VmRSS:");
    for (auto _ : state)
        PrintList(nullptr, QStringLiteral("Elenco posti prenotati"),
                  QStringLiteral("Elenco posti prenotati per Gala"), rows);
    const double peak = ProcStatusMb("VmHWM:");
    state.counters["pages"] = ReportLayout(count).pageCount();
    // The count is for one turn; the library multiplies it by the turns and divides by the time,
    // so 1000 rows printed 10 times in 2 seconds show as 5000 rows/s.
    state.counters["rows/s"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = peak;
    state.counters["rss_growth_MB"] = peak - before;
    // Read while the temporary folder still exists; it is removed when the function ends.
    state.counters["pdf_MB"] = QFile(path).size() / 1048576.0;
    PrintSeam::uninstall();
}

void PlainPainterLoop(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QStringList rows = BookingRows(count);
    const ReportLayout layout(count);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.pdf"));
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        SetReportPage(printer);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        QPainter painter(&printer);
        const double scale = printer.resolution() / 96.0;
        QFont font(QStringLiteral("Courier New"));
        font.setPointSizeF(8.0);
        painter.setFont(font);
        const double ascent = QFontMetricsF(font, &printer).ascent();
        for (int page = 0; page < layout.pageCount(); ++page) {
            if (page > 0)
                printer.newPage();
            const ReportLayout::PageRows on = layout.rowsOn(page);
            for (qsizetype row = on.first; row < on.first + on.count; ++row)
                painter.drawText(QPointF(11.3 * scale, layout.rowTop(page, row) * scale + ascent),
                                 rows.at(row));
        }
        painter.end();
    }
    state.counters["pages"] = layout.pageCount();
    state.counters["pdf_MB"] = QFile(path).size() / 1048576.0;
}

} // namespace

BENCHMARK(PrintToPdf)->Arg(1)->Arg(999)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainPainterLoop)
    ->Arg(1)
    ->Arg(999)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform when it is made. A platform
    // already set in the environment is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
