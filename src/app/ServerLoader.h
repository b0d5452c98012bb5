#pragma once

#include "core/store/StoreFailure.h"
#include "server/ServerTransfer.h"

struct ServerModule;

/// The server's library, found in the program folder and loaded only when
/// the installation names a server (or a server command is run): a folder
/// installation maps nothing of libpq and what it brings.
namespace ServerLoader {

/// Whether the installation names a server: its settings file is in the
/// program folder.
bool Named();
/// The module, loaded once for the run; nothing, with why (a failure of
/// kind NoServerLibrary), when the library is missing or cannot be loaded.
const ServerModule* Load(StoreFailure* failure);
/// A program that links the server's code itself hands over its module,
/// which is then used instead of the library; nullptr loads the library.
void SetModuleForTesting(const ServerModule* module);

/// The words of the server's commands, as every window says them: a failure
/// of the server, and why a file or a history was not read or written.
Server::Transfer::Words TransferWords();

} // namespace ServerLoader
