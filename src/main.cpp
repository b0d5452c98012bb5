#include "access/Password.h"
#include "app/CommandLine.h"
#include "app/FirstPaint.h"
#include "app/Program.h"
#include "app/RuntimeFolder.h"
#include "app/ServerLoader.h"
#include "app/WindowSet.h"
#include "kit/StoreNotices.h"
#include "server/ServerCommand.h"
#include "server/ServerModule.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>
#include <optional>

int main(int argc, char* argv[])
{
    // Answered before any application object: they need no display.
    if (const std::optional<int> answered = CommandLine::Answer(argc, argv, stdout))
        return *answered;
    RuntimeFolder::Prepare();
    // Moving lists to or from the server needs no screen: it runs before any
    // window, on machines without a display too.
    if (Server::Command::Requested(argc, argv)) {
        QCoreApplication app(argc, argv);
        StoreFailure failure;
        const ServerModule* server = ServerLoader::Load(&failure);
        if (!server) {
            QTextStream(stdout) << StoreNotices::Describe(failure) << Qt::endl;
            return 2;
        }
        return server->command(QCoreApplication::arguments(), ServerLoader::TransferWords());
    }
    if (const std::optional<int> refused = CommandLine::RefuseWithoutDisplay(argc, argv, stderr))
        return *refused;
    // Qt draws widgets in software already: nothing to choose before start.
    QApplication app(argc, argv);
    Program::Setup(app);
    Program::InstallTranslations(app);
    Program::InstallListStore();
    int code = 0;
    {
        WindowSet windows(WindowSet::Opening::LoginFirst);
        windows.Start();
        FirstPaint::ReportIfAsked(windows.password());
        code = app.exec();
    }
    Program::RemoveListStore();
    return code;
}
