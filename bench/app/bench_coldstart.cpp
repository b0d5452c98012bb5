// From starting a process to its first window painted: the program's login
// window, as the executable starts it, against the plainest Qt dialog. Each
// runs as a fresh process of this one program (the same libraries loaded,
// the same start-up of Qt), in turn; the medians of the rounds are printed,
// wall-clock time and the child's processor time, which a busy machine
// disturbs less.
//   QT_QPA_PLATFORM=offscreen bench_coldstart [ROUNDS]
#include "access/Password.h"
#include "app/Program.h"
#include "app/WindowSet.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace {

// Says "shown" once window has been painted, and ends the process there.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, [] {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                std::_Exit(0);
            });
        return false;
    }
};

int login(int argc, char* argv[], WindowSet::Opening opening)
{
    QApplication app(argc, argv);
    Program::Setup(app);
    Program::InstallTranslations(app);
    WindowSet windows(opening);
    windows.Start();
    // Installed last, it hears of the paint first, before the other windows
    // are made.
    FirstPaint painted(windows.password());
    return app.exec();
}

int dialog(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Password"), &window));
    layout->addWidget(new QLineEdit(&window));
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &window));
    FirstPaint painted(&window);
    window.show();
    return app.exec();
}

double childCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Start {
    double wallMs;
    double cpuMs; // of the child, which ends as soon as it has shown its window
};

Start start(const QString& program, const QString& mode)
{
    QProcess child;
    const double cpuBefore = childCpuMs();
    QElapsedTimer timer;
    timer.start();
    child.start(program, {mode});
    if (!child.waitForReadyRead(10000) || !child.readAll().startsWith("shown"))
        std::fprintf(stderr, "%s did not show a window\n", qPrintable(mode));
    const double wallMs = double(timer.nsecsElapsed()) / 1e6;
    child.waitForFinished(10000);
    return {wallMs, childCpuMs() - cpuBefore};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--login") == 0)
        return login(argc, argv, WindowSet::Opening::LoginFirst);
    if (argc > 1 && std::strcmp(argv[1], "--login-all") == 0)
        return login(argc, argv, WindowSet::Opening::AllAtOnce);
    if (argc > 1 && std::strcmp(argv[1], "--dialog") == 0)
        return dialog(argc, argv);
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString self = QCoreApplication::applicationFilePath();
    // The login window as the program starts it; as it started before, every
    // window made first; and the plain dialog.
    const QStringList modes{QStringLiteral("--login"), QStringLiteral("--login-all"),
                            QStringLiteral("--dialog")};
    std::vector<std::vector<double>> wall(modes.size());
    std::vector<std::vector<double>> cpu(modes.size());
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype k = 0; k < modes.size(); ++k) {
            const Start figures = start(self, modes[k]);
            wall[k].push_back(figures.wallMs);
            cpu[k].push_back(figures.cpuMs);
        }
    }
    const double plainWall = median(wall[2]);
    const double plainCpu = median(cpu[2]);
    const char* names[] = {"login window", "login, all windows first", "plain dialog"};
    for (qsizetype k = 0; k < modes.size(); ++k)
        std::printf("%-26s %6.1f ms (%.2fx)  cpu %6.1f ms (%.2fx)\n", names[k], median(wall[k]),
                    median(wall[k]) / plainWall, median(cpu[k]), median(cpu[k]) / plainCpu);
    std::printf("medians of %d rounds\n", rounds);
    return 0;
}
