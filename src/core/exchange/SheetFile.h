#pragma once

#include "core/exchange/CsvReader.h"
#include "core/exchange/SheetReadFailure.h"
#include "core/exchange/SheetTable.h"

#include <QByteArray>
#include <QString>

/// A spreadsheet file read for an import, whichever of the three kinds it
/// is (told from its bytes, not from its name): XLSX, ODS or CSV.
namespace SheetFile {

enum class Kind { Xlsx, Ods, Csv };

struct Read {
    SheetTable table;
    /// Cause::None when the file was read; otherwise why not.
    SheetReadFailure failure;
    /// What was read, for the preview: the kind of file and, for a
    /// workbook, the name of the sheet read (empty when it has none), or,
    /// for a CSV, its encoding and separator.
    Kind kind = Kind::Csv;
    QString sheetName;
    CsvReader::Encoding encoding = CsvReader::Encoding::Windows1252;
    QChar separator = QLatin1Char(';');
    bool ok() const { return !failure.failed(); }
};

/// Reads the file through the file layer (a regular file, never a link,
/// never a FIFO), within the limits.
Read Load(const QString& path, const ReadLimits& limits = {});
/// The same for bytes already in memory.
Read FromBytes(const QByteArray& bytes, const ReadLimits& limits = {});

} // namespace SheetFile
