/*
 * Prepares the application object, decides where the lists are kept and ends the program.
 * InstallListStore makes that decision once the server settings have been looked for, and
 * RemoveListStore undoes it while the application object still exists. End goes through a
 * replaceable handler kept in one static.
 */
#include "Program.h"

#include "app/ServerLoader.h"
#include "core/store/ListStore.h"
#include "core/store/UnusableStore.h"
#include "kit/SvgIcon.h"
#include "server/ServerModule.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

std::function<void()>& endHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

namespace Program {

void Setup(QApplication& app)
{
    app.setApplicationName(QStringLiteral("Velmora"));
    app.setWindowIcon(SvgIcon(QStringLiteral(":/app/emblem.svg")));
    // Windows are hidden and shown, never closed for good: the program ends
    // only through End().
    app.setQuitOnLastWindowClosed(false);
}

void InstallTranslations(QApplication& app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase"}) {
        // installTranslator takes no ownership: a loaded translator lives until app deletes its
        // children, and one without a catalogue is deleted at once.
        auto* translator = new QTranslator(&app);
        if (translator->load(QLocale::system(), QLatin1String(catalogue), QStringLiteral("_"), folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

void InstallListStore()
{
    if (!ServerLoader::Named()) {
        ListStore::Install(nullptr);
        return;
    }
    // A server that is named but cannot be loaded gives a store carrying the failure. Falling back
    // to the folder would quietly show other lists.
    StoreFailure failure;
    if (const ServerModule* server = ServerLoader::Load(&failure))
        ListStore::Install(server->store());
    else
        ListStore::Install(std::make_unique<UnusableStore>(failure));
}

void RemoveListStore()
{
    ListStore::Install(nullptr);
}

void End()
{
    if (endHandler()) {
        endHandler()();
        return;
    }
    QCoreApplication::quit();
}

void SetEndHandlerForTesting(std::function<void()> handler)
{
    endHandler() = std::move(handler);
}

} // namespace Program
