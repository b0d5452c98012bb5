/*
 * Finds the server's library, checks it and hands out the module its entry function returns. Load
 * goes through the file checks, the loading and the entry call in that order, and a failing step
 * fills the caller's StoreFailure and returns nullptr. A module once found is kept in a static
 * pointer that later calls return at once.
 */
#include "ServerLoader.h"

#include "core/files/FileStore.h"
#include "core/files/ProgramFolder.h"
#include "kit/FileNotices.h"
#include "kit/StoreNotices.h"
#include "server/ServerModule.h"
#include "server/ServerSettings.h"

#include <QFileInfo>
#include <QLibrary>

namespace {

// Returned by reference so that callers can assign it. A failure is not remembered: the next Load
// tries again.
const ServerModule*& linked()
{
    static const ServerModule* module = nullptr;
    return module;
}

StoreFailure noLibrary(const QString& cause)
{
    StoreFailure failure;
    failure.kind = StoreFailure::Kind::NoServerLibrary;
    failure.fileName = ServerModule::FileName;
    failure.cause = cause;
    return failure;
}

} // namespace

namespace ServerLoader {

bool Named()
{
    return FileStore::Exists(ProgramFolder::Path() + Server::SettingsFileName);
}

// failure must point to an object, since the failing paths write through it untested; on success
// it is left untouched.
const ServerModule* Load(StoreFailure* failure)
{
    if (linked())
        return linked();
    const QString path = ProgramFolder::Path() + ServerModule::FileName;
    const QFileInfo file(path);
    // exists() follows links, so a dangling link counts as absent there; isSymLink() sends it on
    // to the check below, which names the cause.
    if (!file.exists() && !file.isSymLink()) {
        *failure = noLibrary(QString());
        return nullptr;
    }
    // The program's own file, never one a link leads to elsewhere.
    if (file.isSymLink() || !file.isFile()) {
        *failure = noLibrary(QStringLiteral("non è un file normale"));
        return nullptr;
    }
    // Every symbol bound at once: a library that does not fit this program
    // fails here, not at its first call. It stays loaded for the run.
    QLibrary library(path);
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        *failure = noLibrary(library.errorString());
        return nullptr;
    }
    const auto entry = reinterpret_cast<ServerModule::Entry>(library.resolve(ServerModule::EntryName));
    // A missing entry function and one that returns null end in the same failure.
    const ServerModule* module = entry ? entry() : nullptr;
    if (!module) {
        *failure = noLibrary(library.errorString());
        return nullptr;
    }
    // The pointer outlives the local QLibrary, whose destructor does not unload the library.
    linked() = module;
    return module;
}

void SetModuleForTesting(const ServerModule* module)
{
    linked() = module;
}

Server::Transfer::Words TransferWords()
{
    Server::Transfer::Words words;
    words.failure = [](const StoreFailure& failure) { return StoreNotices::Describe(failure); };
    words.read = [](const FileStore::ReadFailure& failure) { return FileNotices::Reason(failure); };
    words.write = [](const FileStore::WriteFailure& failure) { return FileNotices::Reason(failure); };
    words.history = [](const History::WriteFailure& failure) { return FileNotices::Reason(failure); };
    return words;
}

} // namespace ServerLoader
