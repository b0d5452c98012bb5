/*
 * Fills one static table with two file-local functions and returns its address through an
 * unmangled C symbol, so every call yields the same pointer.
 */
#include "ServerModule.h"

#include "server/ServerCommand.h"
#include "server/ServerStore.h"

namespace {

std::unique_ptr<ListStore> store()
{
    return ServerStore::FromSettingsFile();
}

int command(const QStringList& arguments, const Server::Transfer::Words& words)
{
    return Server::Command::Main(arguments, words);
}

} // namespace

extern "C" const ServerModule* velmora_server_module()
{
    static const ServerModule module{&store, &command};
    return &module;
}
