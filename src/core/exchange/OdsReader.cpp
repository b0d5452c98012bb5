/*
 * Reads the first table of an .ods package into a SheetTable. ReadOds() checks that content.xml is
 * there and has ContentPart stream it; each XML token updates a small state (table, row, cell,
 * skipped element), and the end of a cell or row passes what was gathered to the SheetBuilder. A
 * token handler that returns false stops the stream, either because the builder refused something
 * or because the table is complete; read() tells the two apart.
 */
#include "SheetReaders.h"

#include "core/exchange/ZipParts.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Names are matched by namespace URI and local name, so the prefixes a file chooses do not matter.
const char16_t TableNs[] = u"urn:oasis:names:tc:opendocument:xmlns:table:1.0";
const char16_t TextNs[] = u"urn:oasis:names:tc:opendocument:xmlns:text:1.0";
const char16_t OfficeNs[] = u"urn:oasis:names:tc:opendocument:xmlns:office:1.0";

// A missing attribute and an empty one both come back as an empty string.
QString attributeOf(const QXmlStreamAttributes& attributes, QStringView ns, QStringView name)
{
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.name() == name && a.namespaceUri() == ns)
            return a.value().toString();
    }
    return {};
}

// A count that is missing, unreadable, zero or negative means 1; a larger one is cut to most. With
// most at 1001, "1048576" gives 1001 and "abc" gives 1.
qint64 repeats(const QXmlStreamReader& xml, QStringView name, qint64 most)
{
    const QString value = attributeOf(xml.attributes(), QStringView(TableNs), name);
    bool ok = false;
    const qint64 count = value.toLongLong(&ok);
    return ok && count > 1 ? std::min(count, most) : 1;
}

// Reads the first table of content.xml: its rows, repeated rows and cells,
// and the text of each cell's paragraphs.
class ContentPart {
public:
    explicit ContentPart(const ReadLimits& limits) : m_limits(limits), m_builder(limits) {}

    bool read(ZipParts& zip, SheetReadFailure* failure)
    {
        const bool read = zip.streamXml(
            QStringLiteral("content.xml"), [&](QXmlStreamReader& xml) { return token(xml); }, failure);
        // Checked first, because a refusal by the builder also stops the stream and its own cause
        // is the one to report.
        if (m_builder.failed()) {
            if (failure)
                *failure = m_builder.failure();
            return false;
        }
        // Stopped on purpose once the first table ended.
        return read || m_done;
    }

    SheetTable take() { return m_builder.take(); }
    const QString& sheetName() const { return m_sheetName; }

private:
    bool token(QXmlStreamReader& xml)
    {
        if (xml.isStartElement())
            return start(xml);
        if (xml.isEndElement())
            return end(xml);
        // Characters before the cell's first paragraph, such as indentation, are left out, and so
        // is everything inside a skipped element.
        if (xml.isCharacters() && m_inCell && m_paragraphs > 0 && m_skipping == 0)
            add(xml.text());
        return true;
    }

    // Keeps no more than the limit but counts the full length. With a limit of 10, pieces of 8 and
    // 5 characters leave 10 in m_text and 13 in m_length, so the builder can learn how long the
    // text really was.
    void add(QStringView text)
    {
        const qsizetype room = m_limits.cellCharacters - m_text.size();
        if (room > 0)
            m_text += text.first(std::min(room, text.size()));
        m_length += text.size();
    }

    bool start(QXmlStreamReader& xml)
    {
        const QStringView ns = xml.namespaceUri();
        const QStringView name = xml.name();
        // Inside a skipped element each start adds one and each end takes one away, so the count
        // is back at 0 exactly when that element closes.
        if (m_skipping > 0) {
            ++m_skipping;
            return true;
        }
        if (ns == QStringView(TableNs) && name == u"table") {
            if (m_tableDepth > 0) {
                ++m_skipping; // a table inside a cell
                return true;
            }
            m_sheetName = attributeOf(xml.attributes(), QStringView(TableNs), u"name");
            m_tableDepth = 1;
            return true;
        }
        if (m_tableDepth == 0)
            return true;
        if (ns == QStringView(TableNs) && name == u"table-row") {
            // Capped one above the limit: a huge count stays small, yet still exceeds the limit.
            m_rowRepeats = repeats(xml, u"number-rows-repeated", qint64(m_limits.rows) + 1);
            m_column = 0;
        } else if (ns == QStringView(TableNs) && (name == u"table-cell" || name == u"covered-table-cell")) {
            startCell(xml);
        } else if (m_inCell) {
            startInCell(xml, ns, name);
        }
        return true;
    }

    // Clears what the previous cell left. An empty cell element also arrives as a start and an
    // end, so it takes the same path.
    void startCell(QXmlStreamReader& xml)
    {
        m_inCell = true;
        m_cellRepeats = repeats(xml, u"number-columns-repeated", qint64(m_limits.columns) + 1);
        m_text.clear();
        m_length = 0;
        m_paragraphs = 0;
        // The value, for a cell whose text is missing.
        m_value.clear();
        const QXmlStreamAttributes attributes = xml.attributes();
        // The first attribute that is not empty wins, in this order.
        for (const char16_t* name :
             {u"string-value", u"value", u"date-value", u"time-value", u"boolean-value"}) {
            const QString value = attributeOf(attributes, QStringView(OfficeNs), QStringView(name));
            if (!value.isEmpty()) {
                m_value = value.left(m_limits.cellCharacters);
                break;
            }
        }
    }

    void startInCell(QXmlStreamReader& xml, QStringView ns, QStringView name)
    {
        // Comments and footnotes sit inside the cell's element but are not its text. The
        // annotation is tested first because it lies in the office namespace, which the next
        // branch turns away.
        if (ns == QStringView(OfficeNs) && name == u"annotation") {
            ++m_skipping;
        } else if (ns != QStringView(TextNs)) {
            return;
        } else if (name == u"note") {
            ++m_skipping;
        } else if (name == u"p" || name == u"h") {
            // The second and later paragraphs each begin with a line break, so a cell's paragraphs
            // become lines of one text.
            if (m_paragraphs++ > 0)
                add(u"\n");
        } else if (name == u"s") {
            // Without text:c the count reads as 0 and is raised to 1, a single space. The upper
            // bound keeps a huge count from building a huge string.
            const qint64 count = attributeOf(xml.attributes(), QStringView(TextNs), u"c").toLongLong();
            add(QString(qsizetype(std::clamp<qint64>(count, 1, m_limits.cellCharacters)), QLatin1Char(' ')));
        } else if (name == u"tab") {
            add(u"\t");
        } else if (name == u"line-break") {
            add(u"\n");
        }
    }

    bool end(QXmlStreamReader& xml)
    {
        if (m_skipping > 0) {
            --m_skipping;
            return true;
        }
        if (m_tableDepth == 0 || xml.namespaceUri() != QStringView(TableNs))
            return true;
        const QStringView name = xml.name();
        if (name == u"table") {
            // Ends the reading after the first table; further sheets are not looked at.
            m_done = true;
            return false;
        }
        if (name == u"table-cell" || name == u"covered-table-cell")
            return endCell();
        if (name == u"table-row")
            return m_builder.endRow(m_rowRepeats);
        return true;
    }

    // Passes the cell to the builder once per repeat: "x" repeated 3 times from column 2 fills
    // columns 2, 3 and 4. Empty cells only move the column on, so a long blank stretch at a row's
    // end costs nothing.
    bool endCell()
    {
        m_inCell = false;
        const bool written = m_paragraphs > 0 && m_length > 0;
        const QStringView text = written ? QStringView(m_text) : QStringView(m_value);
        const qsizetype length = written ? m_length : m_value.size();
        const qint64 first = m_column;
        // Stops one past the limit, so with 100 columns allowed the highest index passed on is
        // 100, one beyond the last that fits.
        m_column = std::min<qint64>(m_column + m_cellRepeats, qint64(m_limits.columns) + 1);
        if (text.isEmpty())
            return true;
        for (qint64 column = first; column < m_column; ++column) {
            if (!m_builder.cell(int(column), text, length))
                return false;
        }
        return true;
    }

    const ReadLimits& m_limits;
    SheetBuilder m_builder;
    QString m_sheetName;
    int m_tableDepth = 0;
    // Depth inside an element being ignored; 0 when reading normally.
    int m_skipping = 0;
    bool m_done = false;
    qint64 m_rowRepeats = 1;
    qint64 m_cellRepeats = 1;
    qint64 m_column = 0;
    bool m_inCell = false;
    int m_paragraphs = 0;
    QString m_text;
    qsizetype m_length = 0;
    QString m_value;
};

} // namespace

namespace SheetReaders {

Result ReadOds(ZipParts& zip, const ReadLimits& limits)
{
    Result result;
    if (!zip.has(QStringLiteral("content.xml"))) {
        result.failure = SheetReadFailure::Of(SheetReadFailure::Cause::Damaged);
        return result;
    }
    ContentPart content(limits);
    // Success includes the deliberate stop after the first table, so whatever the stream noted
    // about it is cleared.
    if (content.read(zip, &result.failure))
        result.failure = {};
    result.sheetName = content.sheetName();
    // Taken after a failure too, so callers must go by result.failure and not by whether there are
    // rows.
    result.table = content.take();
    return result;
}

} // namespace SheetReaders
