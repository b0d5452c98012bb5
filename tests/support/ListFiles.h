#pragma once

#include "core/rows/Rows.h"
#include "support/TestFiles.h"

#include <QString>
#include <QStringList>

#include <optional>

/// A list file's rows as text, as the loader reads them.
inline std::optional<QStringList> LoadedRows(const QString& path, FileStore::ReadFailure* failure = nullptr)
{
    const std::optional<RowList> rows = Rows::LoadRows(path, failure);
    if (!rows)
        return std::nullopt;
    return rows->toStrings();
}
