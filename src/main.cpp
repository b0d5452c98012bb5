#include "app/CommandLine.h"
#include "app/Program.h"
#include "app/RuntimeFolder.h"
#include "app/WindowSet.h"
#include "kit/StoreNotices.h"
#include "server/ServerCommand.h"

#include <QApplication>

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
        return Server::Command::Main(QCoreApplication::arguments(), &StoreNotices::Describe);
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
        code = app.exec();
    }
    Program::RemoveListStore();
    return code;
}
