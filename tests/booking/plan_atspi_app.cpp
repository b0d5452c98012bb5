// The event screen with a seat plan, shown in a real window for the AT-SPI
// test (plan_atspi.py), which reads its seats as a screen reader does. It
// says "ready" once shown, then takes one command a line on its input:
// "focus" (the plan takes the focus), a key name ("Right", "Down", "Return")
// sent to the plan, or "quit".
#include "booking/Evento.h"
#include "booking/EventoPianta.h"
#include "core/plan/PlanFile.h"
#include "core/plan/PlanLayouts.h"
#include "core/rows/Rows.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"
#include "kit/SeatPlanView.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    Rows::SetProgramFolderForTesting(folder.path() + QLatin1Char('/'));
    Messages::Seam::install();
    Modal::Seam::install();

    QStringList seats;
    QByteArray archive;
    for (int i = 1; i <= 21; ++i) {
        seats.append(QStringLiteral("Posto %1").arg(i));
        archive += i == 12 ? Rows::Trim(Rows::MakeBookingRow(seats.last(), QStringLiteral("Mario Rossi"),
                                                             QStringLiteral("333 1234567")))
                                 .toLatin1()
                           : seats.last().toLatin1();
        archive += "\r\n";
    }
    archive += "Accompagnatore\r\n";
    WriteFile(folder.filePath(QStringLiteral("Gita.eve")), archive);
    WriteFile(folder.filePath(QStringLiteral("Gita.eve.pianta")), PlanFile::Write(PlanLayouts::Coach(4, seats)));

    TfrmEvento screen;
    screen.SetEvent(folder.filePath(QStringLiteral("Gita.eve")), QStringLiteral("Gita"));
    screen.ShowWindow();
    if (!QTest::qWaitForWindowExposed(&screen))
        return 3;
    SeatPlanView* plan = screen.planPanel()->grdPianta;
    std::printf("ready\n");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[64];
        if (!std::fgets(line, sizeof line, stdin)) {
            app.quit();
            return;
        }
        const QString command = QString::fromLatin1(line).trimmed();
        if (command == QLatin1String("quit")) {
            app.quit();
            return;
        }
        if (command == QLatin1String("focus")) {
            screen.activateWindow();
            plan->setFocus(Qt::TabFocusReason);
        } else {
            static const QHash<QString, Qt::Key> keys{{QStringLiteral("Right"), Qt::Key_Right},
                                                      {QStringLiteral("Down"), Qt::Key_Down},
                                                      {QStringLiteral("Home"), Qt::Key_Home}};
            QTest::keyClick(plan, keys.value(command, Qt::Key_unknown));
        }
        QCoreApplication::processEvents();
        std::printf("done %s\n", qPrintable(command));
        std::fflush(stdout);
    });
    const int result = app.exec();
    screen.close();
    Modal::Seam::uninstall();
    Messages::Seam::uninstall();
    return result;
}
