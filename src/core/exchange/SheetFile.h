#pragma once

#include "core/exchange/SheetTable.h"

#include <QByteArray>
#include <QString>

/// A spreadsheet file read for an import, whichever of the three kinds it
/// is (told from its bytes, not from its name): XLSX, ODS or CSV.
namespace SheetFile {

struct Read {
    SheetTable table;
    /// Empty when the file was read; otherwise the cause, as a person is told it.
    QString error;
    /// What was read, for the preview: "Excel (.xlsx), foglio «Iscritti»".
    QString description;
    bool ok() const { return error.isEmpty(); }
};

/// Reads the file through the file layer (a regular file, never a link,
/// never a FIFO), within the limits.
Read Load(const QString& path, const ReadLimits& limits = {});
/// The same for bytes already in memory.
Read FromBytes(const QByteArray& bytes, const ReadLimits& limits = {});

} // namespace SheetFile
