/*
 * Turns the first sheet of a workbook into a table. ReadXlsx finds the sheet and its shared
 * strings through the package's relations, loads the strings, then streams the sheet; cells name
 * those strings by index, so the strings must come first. SharedStrings and SheetPart handle the
 * tokens of ZipParts::streamXml: between calls they keep their place in a few flags and a skipping
 * depth, and they return false to stop. Text is cut to the cell limit as it arrives while its
 * whole length is still counted, so a shortened cell can be told from a short one.
 */
#include "SheetReaders.h"

#include "core/exchange/ZipParts.h"

#include <QDir>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// 4,194,304 bytes, the most the workbook or a relations part may unpack to. The sheet and the
// shared strings are streamed instead and are not held to it.
constexpr qint64 SmallPartBytes = 4 << 20;

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Text kept up to the cell limit, its whole length counted.
struct Collected {
    QString text;
    qsizetype length = 0;
    void clear()
    {
        text.clear();
        length = 0;
    }
    // With most at 10 and 8 characters held, adding 5 keeps 2 and raises length from 8 to 13. Once
    // the text is full only length grows, so a huge cell costs no more memory.
    void add(QStringView more, int most)
    {
        const qsizetype room = most - text.size();
        if (room > 0)
            text += more.first(std::min(room, more.size()));
        length += more.size();
    }
};

// Compares names without their namespace prefix: "id" finds r:id but not sheetId. An absent
// attribute and an empty one both come back empty.
QString attribute(const QXmlStreamReader& xml, QLatin1StringView name)
{
    for (const QXmlStreamAttribute& a : xml.attributes()) {
        if (a.name() == name)
            return a.value().toString();
    }
    return {};
}

struct Relation {
    QString id;
    QString type;
    QString target;
};

// A part that is absent or cannot be unpacked gives no relations rather than a failure, and a DTD
// discards those found so far; findFirstSheet then falls back or reports the damage. XML that
// breaks midway ends the loop and keeps what came before.
std::vector<Relation> relations(ZipParts& zip, const QString& part)
{
    std::vector<Relation> found;
    QByteArray bytes;
    if (!zip.has(part) || !zip.readAll(part, SmallPartBytes, &bytes, nullptr))
        return found;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::DTD)
            return {};
        if (xml.isStartElement() && xml.name() == u"Relationship")
            found.push_back({attribute(xml, QLatin1StringView("Id")),
                             attribute(xml, QLatin1StringView("Type")),
                             attribute(xml, QLatin1StringView("Target"))});
    }
    return found;
}

// A relation's target as a name in the zip, from the folder of the part
// that names it.
QString partName(const QString& folder, const QString& target)
{
    // A leading slash means the root of the package, and names in the zip carry none: "/xl/a.xml"
    // gives "xl/a.xml". Other targets are resolved from the folder: "../b.xml" from "xl/c" gives
    // "xl/b.xml".
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(folder.isEmpty() ? target : folder + QLatin1Char('/') + target);
}

QString folderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". Without a slash lastIndexOf is -1, so
// mid(0) takes the whole name and the result starts at "_rels/".
QString relationsOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return folderOf(part) + (slash < 0 ? QString() : QStringLiteral("/")) + QStringLiteral("_rels/") +
           part.mid(slash + 1) + QStringLiteral(".rels");
}

// The shared strings, cut to the cell limit with their whole lengths.
class SharedStrings {
public:
    explicit SharedStrings(const ReadLimits& limits) : m_limits(limits) {}

    bool read(ZipParts& zip, const QString& part, SheetReadFailure* failure)
    {
        Collected current;
        int skipping = 0; // inside a phonetic run, which is no text of the cell
        bool inText = false;
        return zip.streamXml(
            part,
            [&](QXmlStreamReader& xml) {
                if (xml.isStartElement()) {
                    // Inside a phonetic run each nested start adds one and each end takes one off,
                    // so its own t elements are passed over and the depth is back at 0 just when
                    // rPh closes.
                    if (skipping > 0 || xml.name() == u"rPh")
                        ++skipping;
                    else if (xml.name() == u"si")
                        current.clear();
                    else if (xml.name() == u"t")
                        inText = true;
                } else if (xml.isEndElement()) {
                    if (skipping > 0)
                        --skipping;
                    else if (xml.name() == u"t")
                        inText = false;
                    else if (xml.name() == u"si")
                        return add(current, failure);
                } else if (xml.isCharacters() && inText && skipping == 0) {
                    // A string of several formatted runs has a t in each; they join here because
                    // current is cleared only at the next si.
                    current.add(xml.text(), m_limits.cellCharacters);
                }
                return true;
            },
            failure);
    }

    // The view points into m_text, so it holds only until another string is added. An index
    // outside the table gives empty text of length 0, not a failure.
    QStringView at(qint64 index, qsizetype* length) const
    {
        if (index < 0 || index >= qint64(m_spans.size())) {
            *length = 0;
            return {};
        }
        const Span& span = m_spans[size_t(index)];
        *length = span.length;
        return QStringView(m_text).sliced(span.start, span.kept);
    }

private:
    bool add(const Collected& string, SheetReadFailure* failure)
    {
        const QString text = SheetReaders::DecodeXlsxEscapes(string.text);
        // The number of strings is bounded too, at eight times the row limit, since empty strings
        // grow m_spans without adding to m_text. Either bound is reported as too many characters.
        if (qint64(m_text.size()) + text.size() > m_limits.textCharacters ||
            qint64(m_spans.size()) >= qint64(m_limits.rows) * 8) {
            if (failure)
                *failure =
                    SheetReadFailure::Of(SheetReadFailure::Cause::TooManyCharacters, m_limits.textCharacters);
            return false;
        }
        // The whole length less what decoding saved in the kept part: 40 characters counted, 32
        // kept and 26 after decoding give 40 - 32 + 26 = 34.
        m_spans.push_back(
            {qsizetype(m_text.size()), text.size(), string.length - string.text.size() + text.size()});
        m_text += text;
        return true;
    }

    struct Span {
        qsizetype start;
        qsizetype kept;
        qsizetype length;
    };
    const ReadLimits& m_limits;
    QString m_text;
    std::vector<Span> m_spans;
};

class SheetPart {
public:
    SheetPart(const ReadLimits& limits, const SharedStrings& shared)
        : m_limits(limits), m_shared(shared), m_builder(limits)
    {
    }

    bool read(ZipParts& zip, const QString& part, SheetReadFailure* failure)
    {
        const bool read = zip.streamXml(
            part, [&](QXmlStreamReader& xml) { return token(xml); }, failure);
        // When the builder refuses a cell or row, token returns false and streamXml stops without
        // writing a cause, so the builder's own is copied here.
        if (m_builder.failed() && failure)
            *failure = m_builder.failure();
        return read && !m_builder.failed();
    }

    SheetTable take() { return m_builder.take(); }

private:
    bool token(QXmlStreamReader& xml)
    {
        if (xml.isStartElement())
            return start(xml);
        if (xml.isEndElement())
            return end(xml);
        if (xml.isCharacters() && m_skipping == 0 && (m_inValue || m_inText))
            (m_inValue ? m_value : m_inline).add(xml.text(), m_limits.cellCharacters);
        return true;
    }

    bool start(QXmlStreamReader& xml)
    {
        const QStringView name = xml.name();
        // A formula's text is skipped in the same way as a phonetic run: the cell's content is the
        // stored result in v.
        if (m_skipping > 0 || name == u"rPh" || name == u"f") {
            ++m_skipping;
        } else if (name == u"row") {
            const qint64 number = attribute(xml, QLatin1StringView("r")).toLongLong();
            // Rows left out of the file are made up for: with row 2 expected, r="5" first adds 3
            // empty rows. A row without a number reads as 0 and simply takes the next place.
            if (number > m_nextRow && !m_builder.emptyRows(number - m_nextRow))
                return false;
            m_nextRow = std::max(m_nextRow, number);
            m_column = 0;
        } else if (name == u"c") {
            const qint64 column = SheetReaders::ColumnOfReference(attribute(xml, QLatin1StringView("r")));
            // A cell without a usable reference takes the column after the cell before it:
            // following B7, which is column 1, it lands in column 2.
            m_cellColumn = column >= 0 ? column : m_column;
            m_type = attribute(xml, QLatin1StringView("t"));
            m_value.clear();
            m_inline.clear();
        } else if (name == u"v") {
            m_inValue = true;
        } else if (name == u"t") {
            m_inText = true;
        }
        return true;
    }

    bool end(QXmlStreamReader& xml)
    {
        const QStringView name = xml.name();
        if (m_skipping > 0) {
            --m_skipping;
        } else if (name == u"v") {
            m_inValue = false;
        } else if (name == u"t") {
            m_inText = false;
        } else if (name == u"c") {
            m_column = m_cellColumn + 1;
            return cell();
        } else if (name == u"row") {
            ++m_nextRow;
            return m_builder.endRow();
        }
        return true;
    }

    bool cell()
    {
        // Compared as qint64 before the cast below, because a long reference can exceed an int.
        // Cells past the limit are all handed over at one column beyond the last, with a
        // one-letter text if they hold anything.
        if (m_cellColumn >= m_limits.columns) // counted as left out, when not empty
            return m_builder.cell(m_limits.columns, m_value.length + m_inline.length > 0 ? u"x" : u"");
        const int column = int(m_cellColumn);
        if (m_type == u"s") {
            qsizetype length = 0;
            const QStringView text = m_shared.at(m_value.text.trimmed().toLongLong(), &length);
            return m_builder.cell(column, text, length);
        }
        const Collected& held = m_type == u"inlineStr" ? m_inline : m_value;
        if (m_type == u"inlineStr" || m_type == u"str") {
            const QString text = SheetReaders::DecodeXlsxEscapes(held.text);
            return m_builder.cell(column, text, held.length - held.text.size() + text.size());
        }
        // Numbers, booleans and errors go on just as the file stores them, with no number format
        // applied, so a date stored as a number stays a serial number.
        return m_builder.cell(column, held.text, held.length);
    }

    const ReadLimits& m_limits;
    const SharedStrings& m_shared;
    SheetBuilder m_builder;
    // Row numbers count from 1 as in the file, while m_column and m_cellColumn count from 0.
    qint64 m_nextRow = 1;
    qint64 m_column = 0;
    qint64 m_cellColumn = 0;
    QString m_type;
    Collected m_value;
    Collected m_inline;
    bool m_inValue = false;
    bool m_inText = false;
    int m_skipping = 0;
};

struct FirstSheet {
    QString name;
    QString part;
    QString sharedStrings;
};

// Fills in the sheet's name and part, and the shared strings' part if the workbook has one. A
// workbook without shared strings is no failure; one whose sheet cannot be located is Damaged.
bool findFirstSheet(ZipParts& zip, FirstSheet* sheet, SheetReadFailure* failure)
{
    // The usual place, kept when the package's relations name no other.
    QString workbook = QStringLiteral("xl/workbook.xml");
    for (const Relation& r : relations(zip, QStringLiteral("_rels/.rels"))) {
        if (r.type.endsWith(QLatin1String("/officeDocument")))
            workbook = partName(QString(), r.target);
    }
    QByteArray bytes;
    if (!zip.readAll(workbook, SmallPartBytes, &bytes, failure))
        return false;
    QString id;
    QXmlStreamReader xml(bytes);
    // Ends at the first sheet element that has a relation id, hidden or not. A DTD comes before
    // any element, so leaving at one ends as Damaged below.
    while (!xml.atEnd() && id.isEmpty()) {
        if (xml.readNext() == QXmlStreamReader::DTD)
            break;
        if (xml.isStartElement() && xml.name() == u"sheet") {
            sheet->name = attribute(xml, QLatin1StringView("name"));
            id = attribute(xml, QLatin1StringView("id"));
        }
    }
    if (id.isEmpty()) {
        if (failure)
            *failure = SheetReadFailure::Of(SheetReadFailure::Cause::Damaged);
        return false;
    }
    for (const Relation& r : relations(zip, relationsOf(workbook))) {
        if (r.id == id)
            sheet->part = partName(folderOf(workbook), r.target);
        if (r.type.endsWith(QLatin1String("/sharedStrings")))
            sheet->sharedStrings = partName(folderOf(workbook), r.target);
    }
    if (sheet->part.isEmpty() || !zip.has(sheet->part)) {
        if (failure)
            *failure = SheetReadFailure::Of(SheetReadFailure::Cause::Damaged);
        return false;
    }
    return true;
}

} // namespace

namespace SheetReaders {

// Each escape is seven characters long and becomes one UTF-16 unit. The result is not scanned
// again, so "_x005F_x000D_" gives the plain text "_x000D_" and not a carriage return. Anything
// that does not fit the pattern exactly is kept as it stands.
QString DecodeXlsxEscapes(QStringView text)
{
    if (!text.contains(u"_x", Qt::CaseInsensitive))
        return text.toString();
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
            text[i + 6] == u'_' && std::all_of(text.begin() + i + 2, text.begin() + i + 6, isHex)) {
            decoded += QChar(char16_t(text.sliced(i + 2, 4).toUShort(nullptr, 16)));
            // Six here and one from the loop step over the whole escape.
            i += 6;
            continue;
        }
        decoded += text[i];
    }
    return decoded;
}

// Reads the leading letters as a base-26 number without a zero and returns it counted from 0:
// "AB12" gives 1, then 1 * 26 + 2 = 28, so 27. Returns -1 when there is no leading letter;
// stopping after eight letters keeps the sum well within qint64.
qint64 ColumnOfReference(QStringView reference)
{
    qint64 column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && i < 8; ++i) {
        const QChar c = reference[i].toUpper();
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
    }
    return i == 0 ? -1 : column - 1;
}

Result ReadXlsx(ZipParts& zip, const ReadLimits& limits)
{
    Result result;
    FirstSheet sheet;
    if (!findFirstSheet(zip, &sheet, &result.failure))
        return result;
    result.sheetName = sheet.name;
    SharedStrings shared(limits);
    // A shared strings part that is named but absent is passed over, and cells that refer to it
    // come out empty. One that fails to read ends the import before any row is built.
    if (!sheet.sharedStrings.isEmpty() && zip.has(sheet.sharedStrings) &&
        !shared.read(zip, sheet.sharedStrings, &result.failure))
        return result;
    SheetPart part(limits, shared);
    if (part.read(zip, sheet.part, &result.failure))
        result.failure = {};
    // Taken after a failure as well, so the result can carry both a cause and what the builder
    // holds by then.
    result.table = part.take();
    return result;
}

} // namespace SheetReaders
