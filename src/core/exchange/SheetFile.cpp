/*
 * Tells a spreadsheet's kind from its first bytes and hands it to the matching reader. Load
 * fetches the bytes and passes them to FromBytes, which sends zips on to fromZip and, once old
 * Excel files and markup are refused, takes the rest for CSV. A refusal comes back in the failure
 * of Read, so ok() has to be asked before the table is used.
 */
#include "SheetFile.h"

#include "core/exchange/SheetReaders.h"
#include "core/exchange/ZipParts.h"
#include "core/files/FileStore.h"

namespace {

using Cause = SheetReadFailure::Cause;

SheetFile::Read fromZip(const QByteArray& bytes, const ReadLimits& limits)
{
    SheetFile::Read read;
    ZipParts zip(bytes, limits);
    if (!zip.open(&read.failure))
        return read;
    SheetReaders::Result result;
    // Either name sends the zip to the XLSX reader, so one that has content types but no workbook
    // gets its answer from there, not NoSheetInZip.
    if (zip.has(QStringLiteral("xl/workbook.xml")) || zip.has(QStringLiteral("[Content_Types].xml"))) {
        result = SheetReaders::ReadXlsx(zip, limits);
        read.kind = SheetFile::Kind::Xlsx;
    } else if (zip.has(QStringLiteral("content.xml"))) {
        result = SheetReaders::ReadOds(zip, limits);
        read.kind = SheetFile::Kind::Ods;
    } else {
        read.failure = SheetReadFailure::Of(Cause::NoSheetInZip);
        return read;
    }
    read.table = std::move(result.table);
    // Table and kind are filled in even when the reader failed.
    read.failure = result.failure;
    read.sheetName = result.sheetName;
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
        read.failure = SheetReadFailure::Of(Cause::OldExcel);
        return read;
    }
    // A web page or an XML file (a flat .fods among them) is no CSV: its
    // lines would pass for rows of nonsense.
    const QByteArray start = bytes.left(64).trimmed().toLower();
    // The start is trimmed and in lower case, so a blank line followed by "<!DOCTYPE html>" is
    // caught too. A UTF-8 byte order mark is not blank to trimmed(), hence its own test.
    if (start.startsWith("<?xml") || start.startsWith("<!doctype") || start.startsWith("<html") ||
        start.startsWith("\xEF\xBB\xBF<")) {
        read.failure = SheetReadFailure::Of(Cause::NotASheet);
        return read;
    }
    CsvReader::Result csv = CsvReader::Read(bytes, limits);
    read.table = std::move(csv.table);
    read.failure = csv.failure;
    read.kind = Kind::Csv;
    read.encoding = csv.encoding;
    read.separator = csv.separator;
    return read;
}

Read Load(const QString& path, const ReadLimits& limits)
{
    Read read;
    FileStore::ReadFailure refused;
    std::optional<QByteArray> bytes = FileStore::ReadAll(path, limits.fileBytes, &refused);
    if (!bytes) {
        // The import's own limit, named as such, rather than the file layer's.
        if (refused.cause == FileStore::ReadFailure::Cause::TooLarge) {
            read.failure = SheetReadFailure::Of(Cause::TooLarge, limits.fileBytes);
        } else {
            read.failure.cause = Cause::File;
            read.failure.file = refused;
        }
        return read;
    }
    return FromBytes(*bytes, limits);
}

} // namespace SheetFile
