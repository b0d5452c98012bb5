/*
 * Writes an export table as an OpenDocument spreadsheet held in memory, then hands it to the file
 * layer in one call. Write() sets up a Content for the rows and a MemoryZip for the archive, and
 * adds the media type, content.xml and four small XML parts built whole beforehand. The
 * compressing happens when MemoryZip::finish() closes the archive: libzip then calls
 * contentSource(), which pulls content.xml out of Content piece by piece. The parts refer to each
 * other by name (styles, master page, sheet), so a name changed in one function must change in the
 * others too.
 */
#include "Ods.h"

#include "core/files/Cp1252.h"
#include "core/files/FileStore.h"

#include <QBuffer>
#include <QXmlStreamWriter>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Written twice, as the mimetype entry and as the manifest's type for "/"; both take it from here
// so that they agree.
const char MediaType[] = "application/vnd.oasis.opendocument.spreadsheet";
// A reader of ODF knows elements by these URIs, not by the prefixes. The writers below spell the
// prefixes out in the element names, so each part must declare on its root the ones it uses.
const char Office[] = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
const char Style[] = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
const char TextNs[] = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
const char Table[] = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
const char Fo[] = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";
const char Number[] = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";
const char Svg[] = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";
const char Config[] = "urn:oasis:names:tc:opendocument:xmlns:config:1.0";
const char Meta[] = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";
const char Dc[] = "http://purl.org/dc/elements/1.1/";
const char Manifest[] = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";

// Rows made into XML at a time while the zip library reads the content.
constexpr qsizetype RowsPerPiece = 2048;
// The zlib level given to libzip for each entry that is not stored; higher values up to 9 are
// slower and pack tighter.
constexpr int Deflate = 6;
// A character of the default font, in centimetres, and the least a column gets.
constexpr double CentimetresPerCharacter = 0.21;
// Both bounds are in characters, not centimetres: 8 gives 1.68 cm and 255 gives 53.55 cm.
constexpr int NarrowestColumn = 8;
constexpr int WidestColumn = 255;

QString l1(const char* text)
{
    return QString::fromLatin1(text);
}

// A paragraph's text: ODF folds runs of spaces, so every space after the
// first of a run is counted out (a cell never starts with one: it is
// trimmed, but a run at the start would be counted whole).
void writeParagraph(QXmlStreamWriter& xml, QStringView text)
{
    xml.writeStartElement(QStringLiteral("text:p"));
    qsizetype from = 0;
    // For "a", three spaces and "b", run is 1 and end is 4: "a" and one space go out as text, then
    // a text:s with a count of 2. With two spaces the count would be 1, which is what text:s means
    // without text:c, so the attribute is left off.
    for (qsizetype run = text.indexOf(u"  "); run >= 0; run = text.indexOf(u"  ", from)) {
        qsizetype end = run + 2;
        while (end < text.size() && text[end] == QLatin1Char(' '))
            ++end;
        const qsizetype literal = run > 0 ? run + 1 : run; // the run's first space, unless it opens the text
        xml.writeCharacters(text.sliced(from, literal - from).toString());
        xml.writeEmptyElement(QStringLiteral("text:s"));
        if (end - literal > 1)
            xml.writeAttribute(QStringLiteral("text:c"), QString::number(end - literal));
        from = end;
    }
    // What follows the last run, or the whole text if it has no double space.
    xml.writeCharacters(text.sliced(from).toString());
    xml.writeEndElement();
}

// Without a style the cell takes its column's default, ce1, which keeps the attribute off the data
// cells. The string type keeps a phone such as "0521" from being read as a number. An empty text
// gives a bare cell with neither type nor paragraph, though the cell itself must be written to
// hold its column's place.
void writeCell(QXmlStreamWriter& xml, QStringView text, const QString& style = {})
{
    xml.writeStartElement(QStringLiteral("table:table-cell"));
    if (!style.isEmpty())
        xml.writeAttribute(QStringLiteral("table:style-name"), style);
    if (!text.isEmpty()) {
        xml.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("string"));
        writeParagraph(xml, text);
    }
    xml.writeEndElement();
}

// Lists the package's parts with their types. A part added to the archive in Write() needs an
// entry here as well.
QByteArray manifestXml()
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("manifest:manifest"));
    xml.writeAttribute(QStringLiteral("xmlns:manifest"), l1(Manifest));
    xml.writeAttribute(QStringLiteral("manifest:version"), QStringLiteral("1.3"));
    const std::pair<const char*, const char*> entries[] = {{"/", MediaType},
                                                           {"content.xml", "text/xml"},
                                                           {"styles.xml", "text/xml"},
                                                           {"meta.xml", "text/xml"},
                                                           {"settings.xml", "text/xml"}};
    for (const auto& [path, type] : entries) {
        xml.writeEmptyElement(QStringLiteral("manifest:file-entry"));
        xml.writeAttribute(QStringLiteral("manifest:full-path"), l1(path));
        // The entry for "/" stands for the package as a whole, so it alone repeats the version.
        if (std::strcmp(path, "/") == 0)
            xml.writeAttribute(QStringLiteral("manifest:version"), QStringLiteral("1.3"));
        xml.writeAttribute(QStringLiteral("manifest:media-type"), l1(type));
    }
    // Closes each element still open, which is why the functions here need no end call for their
    // outermost elements.
    xml.writeEndDocument();
    return out;
}

QByteArray metaXml(const QString& title)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("office:document-meta"));
    xml.writeAttribute(QStringLiteral("xmlns:office"), l1(Office));
    xml.writeAttribute(QStringLiteral("xmlns:meta"), l1(Meta));
    xml.writeAttribute(QStringLiteral("xmlns:dc"), l1(Dc));
    xml.writeAttribute(QStringLiteral("office:version"), QStringLiteral("1.3"));
    xml.writeStartElement(QStringLiteral("office:meta"));
    xml.writeTextElement(QStringLiteral("meta:generator"), QStringLiteral("Velmora"));
    xml.writeTextElement(QStringLiteral("dc:title"), ExportTables::Cell(title));
    xml.writeEndDocument();
    return out;
}

// Writes a page header or footer: one centred paragraph in the text style "Band", which
// stylesXml() defines. The date is an empty field rather than text, so the program that shows or
// prints the sheet fills it in.
void writeBand(QXmlStreamWriter& xml, const QString& element, const QString& text, bool withDate)
{
    xml.writeStartElement(element);
    xml.writeStartElement(QStringLiteral("style:region-center"));
    xml.writeStartElement(QStringLiteral("text:p"));
    xml.writeStartElement(QStringLiteral("text:span"));
    xml.writeAttribute(QStringLiteral("text:style-name"), QStringLiteral("Band"));
    xml.writeCharacters(text);
    if (withDate)
        xml.writeEmptyElement(QStringLiteral("text:date"));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
}

// Builds the page setup as a chain of names: the page layout "Page" is used by the master page
// "Default", which the table style ta1 in content.xml names in turn. If a link breaks, the sheet
// loses its landscape page, its title and its footer.
QByteArray stylesXml(const QString& title)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("office:document-styles"));
    for (const auto& [prefix, uri] : {std::pair{"office", Office},
                                      {"style", Style},
                                      {"text", TextNs},
                                      {"table", Table},
                                      {"fo", Fo},
                                      {"number", Number},
                                      {"svg", Svg}})
        xml.writeAttribute(QStringLiteral("xmlns:") + l1(prefix), l1(uri));
    xml.writeAttribute(QStringLiteral("office:version"), QStringLiteral("1.3"));
    xml.writeStartElement(QStringLiteral("office:font-face-decls"));
    // Declares the face under the name that the "Band" style uses in style:font-name.
    xml.writeEmptyElement(QStringLiteral("style:font-face"));
    xml.writeAttribute(QStringLiteral("style:name"), QStringLiteral("Verdana"));
    xml.writeAttribute(QStringLiteral("svg:font-family"), QStringLiteral("Verdana"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("office:automatic-styles"));
    xml.writeStartElement(QStringLiteral("style:page-layout"));
    xml.writeAttribute(QStringLiteral("style:name"), QStringLiteral("Page"));
    xml.writeEmptyElement(QStringLiteral("style:page-layout-properties"));
    xml.writeAttribute(QStringLiteral("fo:page-width"), QStringLiteral("297mm"));
    xml.writeAttribute(QStringLiteral("fo:page-height"), QStringLiteral("210mm"));
    xml.writeAttribute(QStringLiteral("style:print-orientation"), QStringLiteral("landscape"));
    for (const char* side : {"fo:margin-top", "fo:margin-bottom", "fo:margin-left", "fo:margin-right"})
        xml.writeAttribute(l1(side), QStringLiteral("10mm"));
    // Every column across one page, as many pages down as the rows need.
    xml.writeAttribute(QStringLiteral("style:scale-to-X"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("style:scale-to-Y"), QStringLiteral("0"));
    // The 2 mm gap lies on the side facing the sheet: below the header and above the footer. The
    // height is a minimum, so a title that wraps can make the band grow.
    for (const char* band : {"style:header-style", "style:footer-style"}) {
        xml.writeStartElement(l1(band));
        xml.writeEmptyElement(QStringLiteral("style:header-footer-properties"));
        xml.writeAttribute(QStringLiteral("fo:min-height"), QStringLiteral("8mm"));
        xml.writeAttribute(std::strcmp(band, "style:header-style") == 0 ? QStringLiteral("fo:margin-bottom")
                                                                        : QStringLiteral("fo:margin-top"),
                           QStringLiteral("2mm"));
        xml.writeEndElement();
    }
    xml.writeEndElement(); // page-layout
    xml.writeStartElement(QStringLiteral("style:style"));
    xml.writeAttribute(QStringLiteral("style:name"), QStringLiteral("Band"));
    xml.writeAttribute(QStringLiteral("style:family"), QStringLiteral("text"));
    xml.writeEmptyElement(QStringLiteral("style:text-properties"));
    xml.writeAttribute(QStringLiteral("style:font-name"), QStringLiteral("Verdana"));
    xml.writeAttribute(QStringLiteral("fo:font-weight"), QStringLiteral("bold"));
    xml.writeEndElement();
    xml.writeEndElement(); // automatic-styles
    xml.writeStartElement(QStringLiteral("office:master-styles"));
    xml.writeStartElement(QStringLiteral("style:master-page"));
    xml.writeAttribute(QStringLiteral("style:name"), QStringLiteral("Default"));
    xml.writeAttribute(QStringLiteral("style:page-layout-name"), QStringLiteral("Page"));
    writeBand(xml, QStringLiteral("style:header"), ExportTables::Cell(title), false);
    // The space at the end of the text parts it from the date field that follows in the same span.
    writeBand(xml, QStringLiteral("style:footer"), QStringLiteral("Stampa eseguita in data "), true);
    xml.writeEndDocument();
    return out;
}

// One setting as name, type and value; the value is passed as text even for the numeric types.
void configItem(QXmlStreamWriter& xml, const char* name, const char* type, const QString& value)
{
    xml.writeStartElement(QStringLiteral("config:config-item"));
    xml.writeAttribute(QStringLiteral("config:name"), l1(name));
    xml.writeAttribute(QStringLiteral("config:type"), l1(type));
    xml.writeCharacters(value);
    xml.writeEndElement();
}

// The header row frozen: the view split below the first row.
QByteArray settingsXml(const QString& sheet)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("office:document-settings"));
    xml.writeAttribute(QStringLiteral("xmlns:office"), l1(Office));
    xml.writeAttribute(QStringLiteral("xmlns:config"), l1(Config));
    xml.writeAttribute(QStringLiteral("office:version"), QStringLiteral("1.3"));
    xml.writeStartElement(QStringLiteral("office:settings"));
    xml.writeStartElement(QStringLiteral("config:config-item-set"));
    xml.writeAttribute(QStringLiteral("config:name"), QStringLiteral("ooo:view-settings"));
    xml.writeStartElement(QStringLiteral("config:config-item-map-indexed"));
    xml.writeAttribute(QStringLiteral("config:name"), QStringLiteral("Views"));
    xml.writeStartElement(QStringLiteral("config:config-item-map-entry"));
    configItem(xml, "ViewId", "string", QStringLiteral("view1"));
    xml.writeStartElement(QStringLiteral("config:config-item-map-named"));
    xml.writeAttribute(QStringLiteral("config:name"), QStringLiteral("Tables"));
    xml.writeStartElement(QStringLiteral("config:config-item-map-entry"));
    // The settings are tied to the sheet by its name, so this must be the very string content.xml
    // writes as table:name. Write() works it out once and gives it to both.
    xml.writeAttribute(QStringLiteral("config:name"), sheet);
    configItem(xml, "HorizontalSplitMode", "short", QStringLiteral("0"));
    configItem(xml, "VerticalSplitMode", "short", QStringLiteral("2"));
    configItem(xml, "HorizontalSplitPosition", "int", QStringLiteral("0"));
    // Counted in rows: one row, the header, stays above the split, and the lower pane starts at
    // row index 1.
    configItem(xml, "VerticalSplitPosition", "int", QStringLiteral("1"));
    configItem(xml, "ActiveSplitRange", "short", QStringLiteral("2"));
    configItem(xml, "PositionLeft", "int", QStringLiteral("0"));
    configItem(xml, "PositionRight", "int", QStringLiteral("0"));
    configItem(xml, "PositionTop", "int", QStringLiteral("0"));
    configItem(xml, "PositionBottom", "int", QStringLiteral("1"));
    xml.writeEndElement();
    xml.writeEndElement(); // Tables
    configItem(xml, "ActiveTable", "string", sheet);
    xml.writeEndDocument();
    return out;
}

// Turns a zero-based column into its letters. There is no zero digit, hence the n - 1 in both
// steps: 25 gives n = 26 and "Z"; 26 gives n = 27, an "A", then n = 1 and another "A", so "AA".
QString columnLetters(qsizetype column)
{
    QString letters;
    for (qsizetype n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + char16_t((n - 1) % 26)));
    return letters;
}

// content.xml, made a piece at a time as the zip library asks for it, so a
// list of a million rows is never held as XML.
class Content {
public:
    // Keeps a reference to the table, which must outlive this object. The buffer writes straight
    // into m_bytes, so what the XML writer produces is at once there for read() to hand out.
    Content(const ExportTable& table, const QString& sheet, std::vector<int> widths)
        : m_table(table), m_sheet(sheet), m_widths(std::move(widths))
    {
        m_buffer.setBuffer(&m_bytes);
    }

    // Goes back to the start of the document. It must run before the first read(), since the XML
    // writer is created here, and it lets libzip open the source again and get the same content
    // from the top.
    void restart()
    {
        m_bytes.clear();
        m_read = 0;
        m_row = -1;
        m_done = false;
        m_buffer.close();
        m_buffer.open(QIODevice::WriteOnly);
        // A fresh writer, because the old one would still remember the elements it had open.
        m_xml = std::make_unique<QXmlStreamWriter>(&m_buffer);
    }

    // Copies out up to wanted bytes, making more XML until there is enough or the document is
    // finished. A count below wanted therefore comes only at the end, and 0 tells libzip that
    // nothing is left.
    qsizetype read(char* data, qsizetype wanted)
    {
        while (m_bytes.size() - m_read < wanted && !m_done)
            makeMore();
        const qsizetype given = std::min(wanted, m_bytes.size() - m_read);
        if (given > 0)
            std::memcpy(data, m_bytes.constData() + m_read, size_t(given));
        m_read += given;
        // Bytes already given are dropped once all are read or more than 1 MiB of them has
        // gathered. Dropping them after each small read would shift the remainder to the front
        // every time.
        if (m_read == m_bytes.size() || m_read > (1 << 20)) {
            m_bytes.remove(0, m_read);
            // The buffer's write position still counts the removed bytes. Without this seek the
            // next XML would land beyond the end and leave a gap in the document.
            m_buffer.seek(m_bytes.size());
            m_read = 0;
        }
        return given;
    }

private:
    // Adds one piece to m_bytes: first the opening, then up to RowsPerPiece rows a call, the last
    // of these calls also closing the document. With 5000 rows the calls after the opening stop at
    // rows 2048, 4096 and 5000.
    void makeMore()
    {
        if (m_row < 0) {
            writeOpening();
            m_row = 0;
            return;
        }
        const qsizetype end = std::min(m_table.rowCount, m_row + RowsPerPiece);
        for (; m_row < end; ++m_row)
            writeRow(m_row);
        // Tested after the loop so that a table without rows also gets its closing, on the second
        // call.
        if (m_row == m_table.rowCount) {
            writeClosing();
            m_done = true;
        }
    }

    // Leaves the style element open: the caller adds further attributes and properties, then ends
    // it.
    void writeStyle(const QString& name, const char* family)
    {
        m_xml->writeStartElement(QStringLiteral("style:style"));
        m_xml->writeAttribute(QStringLiteral("style:name"), name);
        m_xml->writeAttribute(QStringLiteral("style:family"), l1(family));
    }

    void writeStyles()
    {
        QXmlStreamWriter& xml = *m_xml;
        xml.writeStartElement(QStringLiteral("office:automatic-styles"));
        // A text format for the cells, used by ce1 and ce2 through style:data-style-name, so
        // digits typed into the sheet later also stay text.
        xml.writeStartElement(QStringLiteral("number:text-style"));
        xml.writeAttribute(QStringLiteral("style:name"), QStringLiteral("Text"));
        xml.writeEmptyElement(QStringLiteral("number:text-content"));
        xml.writeEndElement();
        for (size_t i = 0; i < m_widths.size(); ++i) {
            writeStyle(QStringLiteral("co%1").arg(i + 1), "table-column");
            xml.writeEmptyElement(QStringLiteral("style:table-column-properties"));
            // Two characters of room are added before clamping. A width of 10 becomes 12 and
            // 2.520cm; a width of 3 becomes 5, is raised to 8 and gives 1.680cm.
            const int characters = std::clamp(m_widths[i] + 2, NarrowestColumn, WidestColumn);
            // QString::number writes a decimal point whatever the system's locale, as the XML
            // needs.
            xml.writeAttribute(QStringLiteral("style:column-width"),
                               QString::number(characters * CentimetresPerCharacter, 'f', 3) +
                                   QStringLiteral("cm"));
            xml.writeEndElement();
        }
        writeStyle(QStringLiteral("ta1"), "table");
        // Links the sheet to the master page in styles.xml, and through it to the page size,
        // header and footer.
        xml.writeAttribute(QStringLiteral("style:master-page-name"), QStringLiteral("Default"));
        xml.writeEmptyElement(QStringLiteral("style:table-properties"));
        xml.writeAttribute(QStringLiteral("table:display"), QStringLiteral("true"));
        xml.writeEndElement();
        // ce1 is for the data cells and ce2 for the header row: white bold text on a slate
        // background.
        writeStyle(QStringLiteral("ce1"), "table-cell");
        xml.writeAttribute(QStringLiteral("style:data-style-name"), QStringLiteral("Text"));
        xml.writeEndElement();
        writeStyle(QStringLiteral("ce2"), "table-cell");
        xml.writeAttribute(QStringLiteral("style:data-style-name"), QStringLiteral("Text"));
        xml.writeEmptyElement(QStringLiteral("style:table-cell-properties"));
        xml.writeAttribute(QStringLiteral("fo:background-color"), QStringLiteral("#708090"));
        xml.writeEmptyElement(QStringLiteral("style:text-properties"));
        xml.writeAttribute(QStringLiteral("fo:color"), QStringLiteral("#ffffff"));
        xml.writeAttribute(QStringLiteral("fo:font-weight"), QStringLiteral("bold"));
        xml.writeEndElement();
        xml.writeEndElement();
    }

    // Writes everything before the first data row and leaves table:table and the elements around
    // it open; the rows go inside them, and writeClosing() ends them.
    void writeOpening()
    {
        QXmlStreamWriter& xml = *m_xml;
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("office:document-content"));
        for (const auto& [prefix, uri] : {std::pair{"office", Office},
                                          {"style", Style},
                                          {"text", TextNs},
                                          {"table", Table},
                                          {"fo", Fo},
                                          {"number", Number}})
            xml.writeAttribute(QStringLiteral("xmlns:") + l1(prefix), l1(uri));
        xml.writeAttribute(QStringLiteral("office:version"), QStringLiteral("1.3"));
        writeStyles();
        xml.writeStartElement(QStringLiteral("office:body"));
        xml.writeStartElement(QStringLiteral("office:spreadsheet"));
        xml.writeStartElement(QStringLiteral("table:table"));
        xml.writeAttribute(QStringLiteral("table:name"), m_sheet);
        xml.writeAttribute(QStringLiteral("table:style-name"), QStringLiteral("ta1"));
        // The names co1, co2 and so on are formed as in writeStyles(), from the same index, so
        // each column finds its width.
        for (size_t i = 0; i < m_widths.size(); ++i) {
            xml.writeEmptyElement(QStringLiteral("table:table-column"));
            xml.writeAttribute(QStringLiteral("table:style-name"), QStringLiteral("co%1").arg(i + 1));
            // The style for the cells that writeRow() writes without one.
            xml.writeAttribute(QStringLiteral("table:default-cell-style-name"), QStringLiteral("ce1"));
        }
        // Header rows are the rows a printout repeats on every page.
        xml.writeStartElement(QStringLiteral("table:table-header-rows"));
        xml.writeStartElement(QStringLiteral("table:table-row"));
        for (const QString& column : m_table.columns)
            writeCell(xml, ExportTables::Cell(column), QStringLiteral("ce2"));
        xml.writeEndElement();
        xml.writeEndElement();
        // Sized once and reused for each row. The table's callbacks fill these through bare
        // pointers, so there must be a slot for each column before writeRow() runs.
        m_cells.resize(size_t(m_table.columns.size()));
        m_bytesOf.resize(size_t(m_table.columns.size()));
    }

    // Takes the row's cells in one of two forms. If the table offers bytesOf and it returns true
    // for this row, the cells are Windows-1252 bytes, decoded one at a time; otherwise cellsOf
    // supplies them as strings. The choice is made anew for each row, so both forms can occur in
    // one list.
    void writeRow(qsizetype row)
    {
        QXmlStreamWriter& xml = *m_xml;
        const bool clean = m_table.bytesOf && m_table.bytesOf(row, m_bytesOf.data());
        if (!clean)
            m_table.cellsOf(row, m_cells.data());
        xml.writeStartElement(QStringLiteral("table:table-row"));
        for (size_t i = 0; i < m_cells.size(); ++i) {
            if (clean) {
                writeCell(xml, Cp1252::Decode(m_bytesOf[i].data(), m_bytesOf[i].size()));
            } else {
                writeCell(xml, m_cells[i]);
            }
        }
        xml.writeEndElement();
    }

    void writeClosing()
    {
        QXmlStreamWriter& xml = *m_xml;
        // The table has to end first: the database ranges are its siblings inside
        // office:spreadsheet, not part of it.
        xml.writeEndElement(); // table:table
        // The header row filtered: a database range over the whole list.
        xml.writeStartElement(QStringLiteral("table:database-ranges"));
        xml.writeEmptyElement(QStringLiteral("table:database-range"));
        xml.writeAttribute(QStringLiteral("table:name"), QStringLiteral("__Anonymous_Sheet_DB__0"));
        const QString sheet = Ods::QuotedSheetName(m_sheet);
        // The range includes the header, hence rowCount + 1. A sheet Posti with 3 columns and 100
        // rows gives 'Posti'.A1:'Posti'.C101. The column count is taken as at least 1, so a table
        // without columns still gets a valid letter, A.
        xml.writeAttribute(QStringLiteral("table:target-range-address"),
                           QStringLiteral("%1.A1:%1.%2%3")
                               .arg(sheet, columnLetters(std::max<qsizetype>(m_table.columns.size(), 1) - 1))
                               .arg(m_table.rowCount + 1));
        xml.writeAttribute(QStringLiteral("table:display-filter-buttons"), QStringLiteral("true"));
        xml.writeEndElement();
        xml.writeEndDocument();
    }

    // Only referred to; the rows are asked for while the archive is being closed.
    const ExportTable& m_table;
    QString m_sheet;
    std::vector<int> m_widths;
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::unique_ptr<QXmlStreamWriter> m_xml;
    qsizetype m_read = 0;
    // The next row to write; -1 until the opening has been written.
    qsizetype m_row = -1;
    bool m_done = false;
    std::vector<QString> m_cells;
    std::vector<QByteArrayView> m_bytesOf;
};

// The libzip callback behind content.xml, with the Content as its state. libzip sends one command
// at a time; -1 means failure, and a read returns the number of bytes given.
zip_int64_t contentSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* content = static_cast<Content*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        content->restart();
        return 0;
    case ZIP_SOURCE_READ:
        // The request is capped at 1 GiB so that it fits qsizetype where that has 32 bits. Giving
        // less than asked is allowed: libzip comes back for the rest.
        return content->read(static_cast<char*>(data), qsizetype(std::min<zip_uint64_t>(length, 1 << 30)));
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        // No field is marked as known. The size cannot be told before the rows are made, so libzip
        // reads until a read gives 0.
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        return sizeof(*stat);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(nullptr, data, length);
    case ZIP_SOURCE_FREE:
        // Nothing to release: the Content belongs to Write().
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Seeking is not listed, so libzip takes the source as one to be read forwards from its
        // opening. The -1 ends the argument list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// A zip archive built in memory: libzip's own file writing would bypass the file layer.
class MemoryZip {
public:
    // Starts an empty archive over a growing memory buffer. If either step fails, m_zip stays null
    // and isValid() reports it.
    MemoryZip()
    {
        zip_error_init(&m_error);
        m_buffer = zip_source_buffer_create(nullptr, 0, 0, &m_error);
        if (m_buffer) {
            m_zip = zip_open_from_source(m_buffer, ZIP_TRUNCATE, &m_error);
            if (m_zip)
                zip_source_keep(m_buffer);
        }
    }
    // An archive still open here was not finished, or its closing failed; it is discarded
    // unwritten. Then this object's own reference to the buffer is given up.
    ~MemoryZip()
    {
        if (m_zip)
            zip_discard(m_zip);
        if (m_buffer)
            zip_source_free(m_buffer);
        zip_error_fini(&m_error);
    }
    MemoryZip(const MemoryZip&) = delete;
    MemoryZip& operator=(const MemoryZip&) = delete;

    bool isValid() const { return m_zip != nullptr; }

    // libzip does not copy the bytes and reads them only on closing, so m_kept holds them until
    // then. When the vector grows it moves the arrays, but their data stays at the same address.
    // The last argument, 0, tells libzip not to free them.
    bool addBytes(const char* name, QByteArray bytes, bool stored)
    {
        m_kept.push_back(std::move(bytes));
        const QByteArray& held = m_kept.back();
        zip_source_t* source = zip_source_buffer(m_zip, held.constData(), zip_uint64_t(held.size()), 0);
        return add(name, source, stored);
    }

    // The state is used when the archive is closed, so it must live at least until finish()
    // returns.
    bool addFunction(const char* name, zip_source_callback callback, void* state)
    {
        return add(name, zip_source_function(m_zip, callback, state), false);
    }

    // Closes the archive into memory and returns its bytes.
    std::optional<QByteArray> finish(SheetWriteFailure* failure)
    {
        // Here the entries are read, compressed and written to the buffer. If this fails the
        // archive stays open, and m_zip is kept for the destructor to discard.
        if (zip_close(m_zip) != 0) {
            unwritten(zip_get_error(m_zip), failure);
            return std::nullopt;
        }
        // A successful close has freed the archive; clearing the pointer stops the destructor from
        // discarding it again.
        m_zip = nullptr;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_source_stat(m_buffer, &stat) != 0 || zip_source_open(m_buffer) != 0) {
            unwritten(zip_source_error(m_buffer), failure);
            return std::nullopt;
        }
        // Left uninitialized because the read below fills all of it, and a shorter read is turned
        // into a failure.
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        const zip_int64_t got = zip_source_read(m_buffer, bytes.data(), stat.size);
        zip_source_close(m_buffer);
        if (got != zip_int64_t(stat.size)) {
            unwritten(zip_source_error(m_buffer), failure);
            return std::nullopt;
        }
        return bytes;
    }

    QString errorText() const
    {
        // zip_error_strerror may build the text and store it in the error, so it takes a non-const
        // pointer; hence the cast in a const method.
        return QString::fromUtf8(zip_error_strerror(const_cast<zip_error_t*>(&m_error)));
    }

private:
    // Takes charge of the source. A null one means that creating it failed, so callers can pass
    // the result on unchecked. The archive owns the source only once zip_file_add succeeds; after
    // a failure it must be freed here.
    bool add(const char* name, zip_source_t* source, bool stored)
    {
        if (!source)
            return false;
        const zip_int64_t index = zip_file_add(m_zip, name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        if (stored)
            return zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0;
        return zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, Deflate) == 0;
    }

    // The caller may pass no failure to fill in, in which case the cause is dropped.
    static void unwritten(zip_error_t* error, SheetWriteFailure* failure)
    {
        if (failure)
            *failure = SheetWriteFailure::Of(SheetWriteFailure::Cause::Unwritten,
                                             QString::fromUtf8(zip_error_strerror(error)));
    }

    zip_error_t m_error;
    zip_source_t* m_buffer = nullptr;
    zip_t* m_zip = nullptr;
    std::vector<QByteArray> m_kept;
};

} // namespace

namespace Ods {

QString QuotedSheetName(const QString& name)
{
    QString quoted = name;
    // Quotes inside the name are doubled before the outer pair is put on, so that pair is not
    // doubled as well.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool Write(const ExportTable& table, const QString& path, SheetWriteFailure* failure)
{
    const QString sheet = ExportTables::SheetName(table.sheetName);
    // Declared before the zip and so destroyed after it: the archive holds a pointer to content.
    // The widths are measured only if the table brings none.
    Content content(table, sheet, table.widths.empty() ? ExportTables::MeasureWidths(table) : table.widths);
    MemoryZip zip;
    // The media type comes first and uncompressed, so a reader knows the
    // file from its first bytes.
    const bool added = zip.isValid() && zip.addBytes("mimetype", QByteArray(MediaType), true) &&
                       zip.addFunction("content.xml", contentSource, &content) &&
                       zip.addBytes("styles.xml", stylesXml(table.title), false) &&
                       zip.addBytes("settings.xml", settingsXml(sheet), false) &&
                       zip.addBytes("meta.xml", metaXml(table.title), false) &&
                       zip.addBytes("META-INF/manifest.xml", manifestXml(), false);
    // The chain above stops at the first entry that cannot be added, so a partly filled archive is
    // never closed or written.
    if (!added) {
        if (failure)
            *failure = SheetWriteFailure::Of(SheetWriteFailure::Cause::Unprepared, zip.errorText());
        return false;
    }
    // The rows are read from the table during this call, so the table must not change before it
    // returns.
    const std::optional<QByteArray> bytes = zip.finish(failure);
    if (!bytes)
        return false;
    FileStore::WriteFailure refused;
    // The path is touched only now, with the archive complete, so a failure while making it leaves
    // an existing file as it was.
    const bool written = FileStore::ReplaceChosen(
        path, [&](const FileStore::Sink& sink) { return sink(bytes->constData(), bytes->size()); }, &refused);
    if (!written && failure && refused.failed())
        *failure = SheetWriteFailure::OfFile(refused);
    return written;
}

} // namespace Ods
