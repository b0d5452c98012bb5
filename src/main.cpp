#include "app/Program.h"
#include "app/WindowSet.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Qt draws widgets in software already: nothing to choose before start.
    QApplication app(argc, argv);
    Program::Setup(app);
    Program::InstallTranslations(app);
    WindowSet windows;
    windows.Start();
    return app.exec();
}
