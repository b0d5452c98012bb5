// From starting a process to its first window painted: the program's login
// window, as the executable starts it, against the plainest Qt dialog. Both
// run as fresh processes of this one program (the same libraries loaded, the
// same start-up of Qt), in turn, and the median of the rounds is printed.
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

int login(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Program::Setup(app);
    Program::InstallTranslations(app);
    WindowSet windows(WindowSet::Opening::LoginFirst);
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

double startMs(const QString& program, const QString& mode)
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(program, {mode});
    if (!child.waitForReadyRead(10000) || !child.readAll().startsWith("shown"))
        std::fprintf(stderr, "%s did not show a window\n", qPrintable(mode));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    child.waitForFinished(10000);
    return ms;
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
        return login(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--dialog") == 0)
        return dialog(argc, argv);
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> program;
    std::vector<double> plain;
    for (int round = 0; round < rounds; ++round) {
        program.push_back(startMs(self, QStringLiteral("--login")));
        plain.push_back(startMs(self, QStringLiteral("--dialog")));
    }
    const double loginMs = median(program);
    const double dialogMs = median(plain);
    std::printf("login window %.1f ms, plain dialog %.1f ms (%.2fx; medians of %d)\n", loginMs, dialogMs,
                loginMs / dialogMs, rounds);
    return 0;
}
