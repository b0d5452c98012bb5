#pragma once

#include "core/store/ListStore.h"
#include "server/ServerTransfer.h"

#include <QLatin1StringView>
#include <QStringList>

#include <memory>

/// What the server's library hands the program that loads it. The library
/// (libpq and what it brings: TLS, Kerberos, LDAP) is loaded only by an
/// installation that names a server, so a folder installation never maps it.
struct ServerModule {
    /// The store of the settings file in the program folder; a store that
    /// fails every call with why, when the file cannot be used.
    std::unique_ptr<ListStore> (*store)();
    /// --server-import and --server-export (the program's name first): the
    /// exit code.
    int (*command)(const QStringList& arguments, const Server::Transfer::Words& words);

    /// The library's file, in the program folder beside the executable.
    static constexpr QLatin1StringView FileName{"velmora_server.so"};
    /// The function the library exports, returning its ServerModule.
    static constexpr char EntryName[] = "velmora_server_module";
    using Entry = const ServerModule* (*)();
};

/// The library's entry; linked into a program (a test that drives the
/// server's store itself) it hands over the same module.
extern "C" const ServerModule* velmora_server_module();
