/*
 * Builds small ODS and XLSX packages as byte arrays with libzip, so that a test can hand crafted
 * XML to a reader without a file on disk. The two format helpers wrap the caller's XML in the
 * parts and relationships around it and end in Of, which packs named parts. The XML is pasted in
 * unchecked: the caller escapes it, and may close the table and open another one inside it.
 */
#pragma once

// Zips made in memory for the readers' tests, hostile ones among them.

#include <QByteArray>
#include <QList>
#include <QString>

#include <zip.h>

#include <utility>

namespace MakeZip {

using Parts = QList<std::pair<QString, QByteArray>>;

/// A zip of the parts, in order, each deflated at the level given.
inline QByteArray Of(const Parts& parts, int level = 6)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // zip_close drops the archive's hold on the buffer. This second reference keeps the buffer
    // alive for the read further down, and zip_source_free gives it back.
    zip_source_keep(buffer);
    for (const auto& [name, bytes] : parts) {
        // The last argument, 0, leaves the bytes with the caller: libzip reads them only when
        // zip_close writes the archive, so parts must live until then.
        zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(), source, 0);
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level));
    }
    // Compression and writing happen here, so the size and the content of the buffer can be read
    // only afterwards.
    zip_close(zip);
    zip_stat_t stat;
    zip_stat_init(&stat);
    zip_source_stat(buffer, &stat);
    QByteArray out(qsizetype(stat.size), Qt::Uninitialized);
    zip_source_open(buffer);
    zip_source_read(buffer, out.data(), stat.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

/// An ODS whose content.xml is content.
inline QByteArray Ods(const QByteArray& content, int level = 6)
{
    // The mimetype goes first, where ODF wants it, and Of keeps that order.
    return Of({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
               {QStringLiteral("content.xml"), content}},
              level);
}

/// The content.xml of an ODS whose first table holds rows.
inline QByteArray OdsContent(const QByteArray& rows, const QByteArray& before = {})
{
    // What is in before lands ahead of the XML declaration, where XML allows nothing but a byte
    // order mark.
    return before +
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
           "<office:body><office:spreadsheet><table:table table:name=\"Foglio1\">" +
           rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
}

/// An XLSX with one sheet whose sheetData holds rows, and shared strings.
inline QByteArray Xlsx(const QByteArray& rows, const QByteArray& sharedStrings = {})
{
    // The parts form a chain by relationship: _rels/.rels leads to the workbook, whose rId1 leads
    // to sheet1.xml.
    Parts parts = {
        {QStringLiteral("[Content_Types].xml"), "<Types/>"},
        {QStringLiteral("_rels/.rels"),
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"Iscritti\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
             "</sheetData></worksheet>"},
    };
    // Without strings the part is left out, while rId2 of the workbook still points at it.
    if (!sharedStrings.isEmpty())
        parts.append({QStringLiteral("xl/sharedStrings.xml"),
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                          sharedStrings + "</sst>"});
    return Of(parts);
}

} // namespace MakeZip
