// Opening an event as a person meets it: the first open in a fresh process,
// on archives written as the program writes them (every row 119 characters
// and CR LF), until the rows are painted, against the floor: a fresh process
// that reads the same file whole and finds its lines. Each child starts,
// builds the event screen as the window set does (untimed), then times the
// open; the rounds run in turn, and the medians and their spread are printed.
// After the paint the child waits until it has settled (its resident size
// unchanged and no other thread running) and reads its peak resident size,
// which is set against the file's size.
//   QT_QPA_PLATFORM=offscreen bench_open [ROUNDS] [ROWS]
#include "common/RawFile.h"
#include "common/Spawn.h"

#include "booking/Evento.h"
#include "core/files/ProgramFolder.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"
#include "kit/RowListView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// --- the child: one open, or the floor ---------------------------------------

double sinceMs(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Whether any thread but the calling one is running or waiting on the disk.
bool othersBusy()
{
    const long self = ::syscall(SYS_gettid);
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool busy = false;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.' || std::atol(entry->d_name) == self)
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(QLatin1String(entry->d_name)));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close > 0 && close + 2 < line.size() && (line[close + 2] == 'R' || line[close + 2] == 'D'))
            busy = true;
    }
    ::closedir(tasks);
    return busy;
}

// Runs the event loop until the process has settled: its resident size within
// 256 KB for two seconds running and no other thread busy (at most 30 s).
double settle()
{
    QElapsedTimer waited;
    waited.start();
    qint64 steady = RawFile::StatusKilobytes("VmRSS");
    int quiet = 0;
    while (quiet < 20 && waited.elapsed() < 30000) {
        QElapsedTimer slice;
        slice.start();
        while (slice.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const qint64 now = RawFile::StatusKilobytes("VmRSS");
        if (std::llabs(now - steady) < 256 && !othersBusy()) {
            ++quiet;
        } else {
            quiet = 0;
            steady = now;
        }
    }
    return double(waited.elapsed());
}

// Ends the process once its list has painted rows.
class RowsPainted : public QObject {
public:
    RowsPainted(TfrmEvento* screen, qsizetype rows, std::function<void()> then)
        : m_screen(screen), m_rows(rows), m_then(std::move(then))
    {
        screen->lstRecords->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_screen->records()->count() == m_rows && m_then) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(m_then, {}));
        }
        return false;
    }

private:
    TfrmEvento* m_screen;
    qsizetype m_rows;
    std::function<void()> m_then;
};

int openChild(int argc, char** argv, const QString& path, qsizetype rows, bool settled)
{
    QApplication app(argc, argv);
    ProgramFolder::SetForTesting(QFileInfo(path).absolutePath());
    Messages::Seam::install();
    Modal::Seam::install();
    // Made before any event is chosen, as the window set makes it.
    TfrmEvento screen;
    QCoreApplication::processEvents();
    const qint64 before = RawFile::StatusKilobytes("VmRSS");
    RawFile::ResetPeak();
    QElapsedTimer timer;
    RowsPainted painted(&screen, rows, [&] {
        std::printf("opened %.3f\n", sinceMs(timer));
        std::fflush(stdout);
        if (settled) {
            const double waited = settle();
            std::printf("memory %lld %lld %lld %.0f\n", static_cast<long long>(before),
                        static_cast<long long>(RawFile::StatusKilobytes("VmHWM")),
                        static_cast<long long>(RawFile::StatusKilobytes("VmRSS")), waited);
            std::fflush(stdout);
        }
        std::_Exit(0);
    });
    timer.start();
    // As the window set does when the chooser hands over an event.
    screen.SetEvent(path, ListRef::Event(QFileInfo(path).completeBaseName()));
    screen.ShowWindow();
    return app.exec();
}

int floorChild(const QString& path)
{
    const qint64 before = RawFile::StatusKilobytes("VmRSS");
    RawFile::ResetPeak();
    QElapsedTimer timer;
    timer.start();
    const std::optional<QByteArray> bytes = RawFile::ReadWhole(path);
    if (!bytes)
        return 1;
    const std::vector<qsizetype> lines = RawFile::LineStarts(*bytes);
    const double ms = sinceMs(timer);
    std::printf("floor %.3f %zu\n", ms, lines.size());
    std::printf("memory %lld %lld %lld 0\n", static_cast<long long>(before),
                static_cast<long long>(RawFile::StatusKilobytes("VmHWM")),
                static_cast<long long>(RawFile::StatusKilobytes("VmRSS")));
    std::fflush(stdout);
    std::_Exit(0);
}

// --- the harness --------------------------------------------------------------

// An event of rows seats, bookedPercent of them booked, spread evenly, saved
// as the program saves it.
QString writeEvent(const QString& folder, const QString& name, int rows, int bookedPercent)
{
    QStringList lines;
    lines.reserve(rows);
    for (int seat = 1; seat <= rows; ++seat) {
        const bool booked = seat * bookedPercent / 100 != (seat - 1) * bookedPercent / 100;
        lines.append(Rows::MakeBookingRow(
            QStringLiteral("Fila %1 posto %2").arg(seat / 40 + 1).arg(seat % 40 + 1),
            booked ? QStringLiteral("Persona numero %1").arg(seat) : QString(),
            booked ? QStringLiteral("333 %1").arg(seat, 7, 10, QLatin1Char('0')) : QString()));
    }
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".eve");
    if (!Rows::SaveRows(path, lines))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

struct Child {
    double ms = 0;
    double memory[4] = {0, 0, 0, 0}; // before, peak, settled (KB), waited (ms)
};

Child run(const std::string& self, const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{self};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const Spawn::Run ran = Spawn::Start(all);
    Child child;
    if (!ran.ok) {
        std::fprintf(stderr, "%s failed: %s\n", arguments.front().c_str(), ran.output.c_str());
        std::exit(1);
    }
    std::sscanf(ran.output.c_str(), "%*s %lf", &child.ms);
    const size_t memory = ran.output.find("memory ");
    if (memory != std::string::npos)
        std::sscanf(ran.output.c_str() + memory, "memory %lf %lf %lf %lf", &child.memory[0], &child.memory[1],
                    &child.memory[2], &child.memory[3]);
    return child;
}

void line(const char* what, const std::vector<double>& values)
{
    const Spawn::Spread s = Spawn::Of(values);
    std::printf("%-46s %8.1f ms (quartiles %.1f-%.1f, %.1f-%.1f)\n", what, s.median, s.low, s.high, s.min,
                s.max);
}

int harness(int rounds, int rows)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    struct Case {
        int booked;
        std::string path;
        qint64 size;
        std::vector<double> open, floor, peak, floorPeak, settledRss, waited;
    };
    std::vector<Case> cases;
    for (int booked : {20, 60}) {
        const QString path = writeEvent(folder, QStringLiteral("Evento_%1").arg(booked), rows, booked);
        cases.push_back({booked, path.toStdString(), QFileInfo(path).size(), {}, {}, {}, {}, {}, {}});
    }
    const std::string small = writeEvent(folder, QStringLiteral("Cento"), 100, 20).toStdString();
    const QString emptyPath = folder + QStringLiteral("/Vuoto.eve");
    if (!Rows::CreateNewEmptyFile(emptyPath))
        qFatal("cannot write the empty event");
    const std::string empty = emptyPath.toStdString();
    std::vector<double> emptyOpen, smallOpen;
    const std::string count = std::to_string(rows);
    for (int round = -1; round < rounds; ++round) {
        const bool kept = round >= 0; // the first round warms the caches
        const Child e = run(self, {"--open", empty, "0"});
        const Child s = run(self, {"--open", small, "100"});
        if (kept) {
            emptyOpen.push_back(e.ms);
            smallOpen.push_back(s.ms);
        }
        for (Case& c : cases) {
            const Child floor = run(self, {"--floor", c.path});
            // Every other round waits for the program to settle and reads its peak.
            const bool settle = kept && round % 2 == 0;
            const Child open = run(self, {settle ? "--open-settle" : "--open", c.path, count});
            if (!kept)
                continue;
            c.floor.push_back(floor.ms);
            c.open.push_back(open.ms);
            c.floorPeak.push_back(floor.memory[1] - floor.memory[0]);
            if (settle) {
                c.peak.push_back(open.memory[1] - open.memory[0]);
                c.settledRss.push_back(open.memory[2] - open.memory[0]);
                c.waited.push_back(open.memory[3]);
            }
        }
    }
    std::printf("%d rows, %d rounds in turn, each a fresh process\n", rows, rounds);
    line("empty event: screen shown", emptyOpen);
    line("100-row event: rows painted", smallOpen);
    for (const Case& c : cases) {
        std::printf("%d%% booked, file %.1f MB (%.1f bytes a row)\n", c.booked, double(c.size) / 1048576.0,
                    double(c.size) / rows);
        line("  opened until the rows are painted", c.open);
        line("  floor: read whole and lines found", c.floor);
        std::printf(
            "  peak read once settled (%.1f s after the paint) +%.1f MB (%.2fx the file), resident then "
            "+%.1f MB; floor's peak +%.1f MB\n",
            Spawn::Of(c.waited).median / 1000.0, Spawn::Of(c.peak).median / 1024.0,
            Spawn::Of(c.peak).median * 1024.0 / double(c.size), Spawn::Of(c.settledRss).median / 1024.0,
            Spawn::Of(c.floorPeak).median / 1024.0);
    }
    const double emptyMs = Spawn::Of(emptyOpen).median;
    Spawn::Figure("open, fixed cost: 100 rows over an empty event", Spawn::Of(smallOpen).median, emptyMs,
                  "ms", Spawn::Goal::Over, 10);
    for (const Case& c : cases) {
        const std::string step = "open 1M rows, " + std::to_string(c.booked) + "% booked, until painted";
        Spawn::Figure(step.c_str(), Spawn::Of(c.open).median, Spawn::Of(c.floor).median, "ms",
                      Spawn::Goal::Ratio, c.booked == 60 ? 1.2 : 1.4);
    }
    for (const Case& c : cases) {
        const std::string step =
            "peak memory after settling, " + std::to_string(c.booked) + "% booked, vs file";
        Spawn::Figure(step.c_str(), Spawn::Of(c.peak).median / 1024.0, double(c.size) / 1048576.0, "MB",
                      Spawn::Goal::Ratio, c.booked == 60 ? 1.2 : 1.3);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && (std::strcmp(argv[1], "--open") == 0 || std::strcmp(argv[1], "--open-settle") == 0))
        return openChild(argc, argv, QString::fromLocal8Bit(argv[2]), std::atoll(argv[3]),
                         std::strcmp(argv[1], "--open-settle") == 0);
    if (argc >= 3 && std::strcmp(argv[1], "--floor") == 0)
        return floorChild(QString::fromLocal8Bit(argv[2]));
    // The archives alone, to look at one open under a profiler:
    //   bench_open --write FOLDER ROWS BOOKED%, then bench_open --open FILE ROWS
    if (argc >= 5 && std::strcmp(argv[1], "--write") == 0) {
        QCoreApplication app(argc, argv);
        std::printf("%s\n", qPrintable(writeEvent(QString::fromLocal8Bit(argv[2]), QStringLiteral("Evento"),
                                                  std::atoi(argv[3]), std::atoi(argv[4]))));
        return 0;
    }
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int rows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000000;
    return harness(rounds, rows);
}
