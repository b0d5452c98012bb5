#include "SheetFile.h"

#include "core/exchange/CsvReader.h"
#include "core/exchange/FileWords.h"
#include "core/exchange/ItalianNumber.h"
#include "core/exchange/SheetReaders.h"
#include "core/exchange/ZipParts.h"
#include "core/files/FileStore.h"

namespace {

QString named(const QString& kind, const QString& sheet)
{
    return sheet.isEmpty() ? kind : kind + QStringLiteral(u", foglio «%1»").arg(sheet);
}

SheetFile::Read fromZip(const QByteArray& bytes, const ReadLimits& limits)
{
    SheetFile::Read read;
    ZipParts zip(bytes, limits);
    if (!zip.open(&read.error))
        return read;
    SheetReaders::Result result;
    QString kind;
    if (zip.has(QStringLiteral("xl/workbook.xml")) || zip.has(QStringLiteral("[Content_Types].xml"))) {
        result = SheetReaders::ReadXlsx(zip, limits);
        kind = QStringLiteral("Excel (.xlsx)");
    } else if (zip.has(QStringLiteral("content.xml"))) {
        result = SheetReaders::ReadOds(zip, limits);
        kind = QStringLiteral("LibreOffice (.ods)");
    } else {
        read.error = QStringLiteral("il file compresso non contiene un foglio di calcolo");
        return read;
    }
    read.table = std::move(result.table);
    read.error = result.error;
    read.description = named(kind, result.sheetName);
    return read;
}

} // namespace

namespace SheetFile {

Read FromBytes(const QByteArray& bytes, const ReadLimits& limits)
{
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06"))
        return fromZip(bytes, limits);
    Read read;
    if (bytes.startsWith("\xD0\xCF\x11\xE0")) {
        read.error = QStringLiteral("è un file di Excel 97-2003 (.xls): aprirlo e salvarlo come .xlsx, "
                                    "poi importare quello");
        return read;
    }
    // A web page or an XML file (a flat .fods among them) is no CSV: its
    // lines would pass for rows of nonsense.
    const QByteArray start = bytes.left(64).trimmed().toLower();
    if (start.startsWith("<?xml") || start.startsWith("<!doctype") || start.startsWith("<html") ||
        start.startsWith("\xEF\xBB\xBF<")) {
        read.error = QStringLiteral("il file non è un foglio di calcolo (XLSX, ODS) né un CSV");
        return read;
    }
    CsvReader::Result csv = CsvReader::Read(bytes, limits);
    read.table = std::move(csv.table);
    read.error = csv.error;
    read.description = CsvReader::Describe(csv);
    return read;
}

Read Load(const QString& path, const ReadLimits& limits)
{
    Read read;
    FileStore::ReadFailure refused;
    std::optional<QByteArray> bytes = FileStore::ReadAll(path, limits.fileBytes, &refused);
    if (!bytes) {
        read.error = refused.cause == FileStore::ReadFailure::Cause::TooLarge
                         ? QStringLiteral("il file supera %1 MB").arg(ItalianNumber(limits.fileBytes >> 20))
                         : FileWords::Of(refused);
        return read;
    }
    return FromBytes(*bytes, limits);
}

} // namespace SheetFile
