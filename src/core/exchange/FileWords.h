#pragma once

#include "core/files/FileStore.h"

#include <QString>

/// The file layer's findings in the few words the spreadsheets' causes put
/// after a colon, until the spreadsheets return facts of their own.
namespace FileWords {

QString Of(const FileStore::ReadFailure& failure);
QString Of(const FileStore::WriteFailure& failure);

} // namespace FileWords
