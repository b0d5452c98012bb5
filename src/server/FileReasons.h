#pragma once

#include "core/files/FileStore.h"
#include "core/history/FolderHistory.h"

#include <QString>

/// The file layer's findings in the few words the server's own lines put
/// after a colon (the transfer's progress, the settings' causes): the words
/// the kit gives them (kit/FileNotices), which the server does not reach.
namespace Server::FileReasons {

QString Of(const FileStore::ReadFailure& failure);
QString Of(const FileStore::WriteFailure& failure);
QString Of(const ::History::WriteFailure& failure);

} // namespace Server::FileReasons
