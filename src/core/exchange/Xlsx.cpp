/*
 * Writes an export table as an XLSX workbook of one sheet, with libxlsxwriter. Write builds the
 * workbook in a PrivateFolder and lets PublishFile put it where the user chose only after it has
 * closed without an error. The order counts: in the library's constant-memory mode a row goes to
 * disk once the next begins, so the header row comes first and writeRows goes downwards from
 * there. Text gets to a cell either as Windows-1252 bytes turned straight into UTF-8 or, where an
 * escape could be needed, through EscapeText.
 */
#include "Xlsx.h"

#include "core/exchange/PrivateFile.h"
#include "core/exchange/Utf8Bytes.h"

#include <QDir>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int MaxHeaderCharacters = 255;
constexpr double MarginInches = 10 / 25.4;
// Room above and below the rows for the title and the date.
constexpr double BandInches = 20 / 25.4;
// Excel's widest column, and the least a column gets.
constexpr int WidestColumn = 255;
constexpr int NarrowestColumn = 8;
// A sheet's XML passes 4 GB long after this, and a zip without its ZIP64
// form cannot hold it.
constexpr qsizetype RowsWithoutZip64 = 2'000'000;

const char HeaderFont[] = "&\"Verdana,Bold\"";

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Tells whether an escape such as "_x0041_" starts at this index: seven characters, with four hex
// digits before the closing underscore. The length is checked first, so no index runs past the
// end.
bool opensEscape(QStringView text, qsizetype at)
{
    if (at + 7 > text.size() || text[at] != QLatin1Char('_') ||
        (text[at + 1] != QLatin1Char('x') && text[at + 1] != QLatin1Char('X')) ||
        text[at + 6] != QLatin1Char('_'))
        return false;
    return std::all_of(text.begin() + at + 2, text.begin() + at + 6, isHexDigit);
}

qsizetype codePoints(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A low surrogate right after a high one belongs to the character already counted; a
        // surrogate on its own counts as one.
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
            ++count;
    }
    return count;
}

// The first n code points of text.
QString leftPoints(const QString& text, qsizetype n)
{
    qsizetype units = 0;
    for (qsizetype points = 0; units < text.size() && points < n; ++points)
        units += text[units].isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return text.left(units);
}

// Owns the libxlsxwriter book. workbook_close both writes the file and frees the book, so close()
// clears m_book to keep the destructor from closing it again; the destructor serves the paths that
// leave before close(). book() is null when the library could not start.
class Workbook {
public:
    Workbook(const QString& file, const QString& temporaryFolder, bool zip64)
        : m_file(QFile::encodeName(file)), m_folder(QFile::encodeName(temporaryFolder))
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to disk as they come
        options.tmpdir = m_folder.data();
        options.use_zip64 = zip64 ? LXW_TRUE : LXW_FALSE;
        m_book = workbook_new_opt(m_file.constData(), &options);
    }
    ~Workbook()
    {
        if (m_book)
            workbook_close(m_book);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* book() const { return m_book; }
    lxw_error close()
    {
        const lxw_error result = workbook_close(m_book);
        m_book = nullptr;
        return result;
    }

private:
    QByteArray m_file;
    QByteArray m_folder;
    lxw_workbook* m_book = nullptr;
};

lxw_worksheet* addSheet(lxw_workbook* book, const QString& wanted)
{
    const QByteArray name = ExportTables::SheetName(wanted).toUtf8();
    // A name the library refuses, for instance one over 31 characters, gives way to a fixed one,
    // so the export still gets a sheet.
    if (workbook_validate_sheet_name(book, name.constData()) == LXW_NO_ERROR)
        return workbook_add_worksheet(book, name.constData());
    return workbook_add_worksheet(book, "Elenco posti");
}

void setPage(lxw_worksheet* sheet, const ExportTable& table, qsizetype lastRow)
{
    const lxw_col_t lastColumn = lxw_col_t(std::max<qsizetype>(table.columns.size(), 1) - 1);
    worksheet_freeze_panes(sheet, 1, 0);
    // The header is row 0, so the index of the last row equals the number of data rows.
    worksheet_autofilter(sheet, 0, 0, lxw_row_t(lastRow), lastColumn);
    worksheet_set_landscape(sheet);
    worksheet_set_paper(sheet, 9); // A4
    worksheet_set_margins(sheet, MarginInches, MarginInches, BandInches, BandInches);
    worksheet_repeat_rows(sheet, 0, 0);
    worksheet_fit_to_pages(sheet, 1, 0); // every column across one page
    lxw_header_footer_options band{};
    band.margin = MarginInches;
    worksheet_set_header_opt(sheet, Xlsx::PageHeader(table.title).toUtf8().constData(), &band);
    worksheet_set_footer_opt(sheet, Xlsx::PageFooter().toUtf8().constData(), &band);
}

lxw_format* textFormat(lxw_workbook* book)
{
    lxw_format* format = workbook_add_format(book);
    format_set_num_format_index(format, 49); // "@": what is typed in stays text too
    return format;
}

lxw_format* headerFormat(lxw_workbook* book)
{
    lxw_format* format = textFormat(book);
    format_set_bold(format);
    format_set_font_color(format, LXW_COLOR_WHITE);
    format_set_bg_color(format, 0x708090); // the slate grey of the printed bands
    return format;
}

bool hasUnderscore(QByteArrayView bytes)
{
    return bytes.contains('_');
}

// The rows, one after another; the text of a cell passes as UTF-8.
lxw_error writeRows(lxw_worksheet* sheet, const ExportTable& table, lxw_format* text)
{
    const qsizetype columns = table.columns.size();
    std::vector<QByteArrayView> bytes(static_cast<size_t>(columns));
    std::vector<QString> cells(static_cast<size_t>(columns));
    QByteArray utf8;
    utf8.reserve(1024);
    for (qsizetype row = 0; row < table.rowCount; ++row) {
        // The bytes are used only if the table offers them for this row and none holds an
        // underscore: this way skips EscapeText, and without an underscore there is nothing to
        // escape. One such cell sends the whole row through cellsOf.
        bool clean = table.bytesOf && table.bytesOf(row, bytes.data());
        for (qsizetype i = 0; clean && i < columns; ++i)
            clean = !hasUnderscore(bytes[size_t(i)]);
        if (!clean)
            table.cellsOf(row, cells.data());
        for (qsizetype i = 0; i < columns; ++i) {
            utf8.clear();
            if (clean)
                Utf8Bytes::AppendCp1252(bytes[size_t(i)], utf8);
            else
                utf8 = Xlsx::EscapeText(cells[size_t(i)]).toUtf8();
            // An empty cell is not written; its column still has the text format set in Write.
            if (utf8.isEmpty())
                continue;
            const lxw_error result =
                worksheet_write_string(sheet, lxw_row_t(row + 1), lxw_col_t(i), utf8.constData(), text);
            if (result != LXW_NO_ERROR)
                return result;
        }
    }
    return LXW_NO_ERROR;
}

} // namespace

namespace Xlsx {

// Puts "_x005F" before an underscore that opens an escape, so that it is read back as typed:
// "_x0041_" becomes "_x005F_x0041_", where the text's own underscore closes the added escape.
// Other underscores stay as they are.
QString EscapeText(QStringView text)
{
    QString escaped;
    bool any = false;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('_')); at >= 0;
         at = text.indexOf(QLatin1Char('_'), at + 1)) {
        if (!opensEscape(text, at))
            continue;
        escaped += text.sliced(from, at - from);
        escaped += QLatin1String("_x005F");
        from = at;
        any = true;
    }
    if (!any)
        return text.toString();
    return escaped.append(text.sliced(from));
}

QString PageHeader(const QString& title)
{
    const QString lead = QStringLiteral("&C") + QLatin1String(HeaderFont);
    QString text = ExportTables::Cell(title);
    // A single '&' starts a code in a header. Doubling comes before the measuring, since both
    // characters count.
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    // The lead takes 17 characters, which leaves 238; a longer title keeps at most 237 and an
    // ellipsis.
    const qsizetype room = MaxHeaderCharacters - lead.size();
    if (codePoints(text) > room) {
        text = leftPoints(text, room - 1);
        if (text.endsWith(QLatin1Char('&')) && !text.endsWith(QLatin1String("&&")))
            text.chop(1); // half of a doubled '&' would start a code
        text += QChar(0x2026);
    }
    return lead + text;
}

QString PageFooter()
{
    // "&D" is Excel's code for the current date, filled in when the sheet is printed.
    return QStringLiteral("&C") + QLatin1String(HeaderFont) + QStringLiteral("Stampa eseguita in data &D");
}

bool Write(const ExportTable& table, const QString& path, SheetWriteFailure* failure)
{
    PrivateFolder folder;
    if (!folder.isValid()) {
        if (failure)
            *failure = folder.failure();
        return false;
    }
    const QString built = folder.filePath(QStringLiteral("export.xlsx"));
    // Declared after folder, so it is destroyed first: the book closes while its folder still
    // exists.
    Workbook workbook(built, folder.path(), table.rowCount > RowsWithoutZip64);
    if (!workbook.book()) {
        // libxlsxwriter gives no words for this.
        if (failure)
            *failure = SheetWriteFailure::Of(SheetWriteFailure::Cause::Unprepared);
        return false;
    }
    lxw_workbook* book = workbook.book();
    const QByteArray title = table.title.toUtf8();
    lxw_doc_properties properties{};
    properties.title = const_cast<char*>(title.constData());
    workbook_set_properties(book, &properties);
    lxw_worksheet* sheet = addSheet(book, table.sheetName);
    lxw_format* text = textFormat(book);
    lxw_format* header = headerFormat(book);
    const std::vector<int> widths = table.widths.empty() ? ExportTables::MeasureWidths(table) : table.widths;
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        // A measured 3 becomes 5 and is raised to 8; 20 becomes 22; 300 is held at 255.
        const int width = std::clamp(widths[size_t(i)] + 2, NarrowestColumn, WidestColumn);
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), width, text);
        const QByteArray name = EscapeText(ExportTables::Cell(table.columns.at(i))).toUtf8();
        worksheet_write_string(sheet, 0, lxw_col_t(i), name.constData(), header);
    }
    setPage(sheet, table, table.rowCount);
    lxw_error result = writeRows(sheet, table, text);
    // Closed whether or not the rows went through, and before publishing, as closing is what puts
    // the file together. An error from the rows is kept over one from closing, being the earlier.
    const lxw_error closed = workbook.close();
    if (result == LXW_NO_ERROR)
        result = closed;
    if (result != LXW_NO_ERROR) {
        if (failure)
            *failure = SheetWriteFailure::Of(SheetWriteFailure::Cause::Unwritten,
                                             QString::fromUtf8(lxw_strerror(result)));
        return false;
    }
    return PublishFile(built, path, failure);
}

} // namespace Xlsx
