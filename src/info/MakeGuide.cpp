// Writes the printed user guide from the same texts the help window shows.
// Usage: velmora_mkguide <output.pdf>

#include "core/content/GuideBook.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cstdio>

namespace {

const QColor Ink(0x1D, 0x2B, 0x3A);
const QColor Accent(0x1D, 0x4F, 0x8E);
const QColor Band(0xBF, 0xD8, 0xEF);

/// The guide laid out on A4 pages of the writer: the title page and the
/// contents page are drawn directly, the chapters are laid out as one text
/// document and cut into pages line by line (GuideBook::PageStarts).
class GuideWriter {
public:
    explicit GuideWriter(QPdfWriter& writer);
    bool write();

private:
    // Body page index 0 therefore carries the printed number 3.
    static constexpr int FrontPages = 2;

    /// A line of the body: its block's layout and its number there.
    struct BodyLine {
        // Borrowed from a block of m_body, so it holds only while that document lives and is not
        // edited after cutPages().
        const QTextLayout* layout;
        int index;
    };

    void buildChapters();
    void addHeading(QTextCursor& cursor, const QString& text, bool first);
    void addParagraph(QTextCursor& cursor, const QString& text);
    void cutPages();
    int pageCount() const { return int(m_starts.size()); }
    QList<int> chapterPages() const;
    void drawTitlePage(QPainter& painter);
    void drawBadge(QPainter& painter, const QPointF& centre, qreal radius);
    void drawContents(QPainter& painter, const QList<int>& pages);
    void drawBodyPage(QPainter& painter, int index);
    void drawFooter(QPainter& painter, int pageNumber);
    QFont font(qreal points, bool bold = false) const;

    QPdfWriter& m_writer;
    QRectF m_page;  // printable area, device pixels
    qreal m_footer; // height kept for the page number
    qreal m_bodyHeight;
    QTextDocument m_body;
    QList<QTextBlock> m_headings;
    // Runs parallel to m_lineBoxes: the same index means the same line in both, and m_starts holds
    // indices into them.
    QList<BodyLine> m_lines;
    QList<GuideLine> m_lineBoxes;
    QList<qsizetype> m_starts; // first line of each body page
};

// The writer's resolution, page size and margins must be set before this runs, since the page is
// measured and the whole body laid out here. The writer is kept by reference and has to outlive
// this object.
GuideWriter::GuideWriter(QPdfWriter& writer) : m_writer(writer)
{
    m_page = QRectF(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
    m_footer = writer.resolution() * 0.5;
    // Makes the layout measure fonts at the writer's resolution, not the screen's: at 300 dots per
    // inch, 11 points come to about 46 pixels. Without it the line breaks and heights would not
    // fit the page.
    m_body.documentLayout()->setPaintDevice(&m_writer);
    m_body.setDefaultFont(font(11));
    m_body.setDocumentMargin(0);
    m_body.setTextWidth(m_page.width());
    m_bodyHeight = m_page.height() - m_footer;
    // Must precede cutPages(), which collects pointers into the finished text.
    buildChapters();
    cutPages();
}

QFont GuideWriter::font(qreal points, bool bold) const
{
    QFont result(QStringLiteral("Verdana"));
    result.setPointSizeF(points);
    result.setBold(bold);
    return result;
}

void GuideWriter::buildChapters()
{
    QTextCursor cursor(&m_body);
    const QList<GuideChapter> chapters = GuideBook::Chapters();
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        addHeading(cursor, QStringLiteral("%1. %2").arg(i + 1).arg(chapters[i].title), i == 0);
        for (const QString& text : chapters[i].paragraphs)
            addParagraph(cursor, text);
    }
}

void GuideWriter::addHeading(QTextCursor& cursor, const QString& text, bool first)
{
    QTextCharFormat look;
    look.setFont(font(18, true));
    look.setForeground(Accent);
    QTextBlockFormat block;
    block.setBottomMargin(m_writer.resolution() * 0.25);
    // A new document already holds one empty block. The first heading takes it over; inserting
    // another would leave a blank line above chapter 1.
    if (first) {
        cursor.setBlockFormat(block);
        cursor.setBlockCharFormat(look);
    } else {
        cursor.insertBlock(block, look);
    }
    cursor.insertText(text, look);
    // The cursor is still in the heading's block here, and the handle stays good while later
    // blocks are added after it.
    m_headings.append(cursor.block());
}

void GuideWriter::addParagraph(QTextCursor& cursor, const QString& text)
{
    QTextCharFormat look;
    look.setFont(font(11));
    look.setForeground(Ink);
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignJustify);
    block.setBottomMargin(m_writer.resolution() * 0.12);
    block.setLineHeight(125, QTextBlockFormat::ProportionalHeight);
    cursor.insertBlock(block, look);
    cursor.insertText(text, look);
}

void GuideWriter::cutPages()
{
    m_body.documentLayout()->documentSize(); // lays the whole body out
    for (QTextBlock block = m_body.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const bool heading = m_headings.contains(block);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            m_lines.append({layout, i});
            // The line's y counts from its block, so the block's position is added to get one
            // scale for the whole body: a block at 5000 with a line at 60 gives a top of 5060.
            // Only the first line of a heading opens a chapter, so a title that wraps is not
            // counted twice.
            m_lineBoxes.append({layout->position().y() + line.y(), line.height(), heading && i == 0});
        }
    }
    m_starts = GuideBook::PageStarts(m_lineBoxes, m_bodyHeight);
}

QList<int> GuideWriter::chapterPages() const
{
    QList<int> pages;
    for (qsizetype page = 0; page < m_starts.size(); ++page) {
        if (m_lineBoxes[m_starts[page]].opensChapter)
            pages.append(FrontPages + 1 + int(page));
    }
    return pages;
}

void GuideWriter::drawTitlePage(QPainter& painter)
{
    // One inch in device pixels; the sizes below are multiples of it, so they keep their printed
    // size at another resolution. The badge's centre at 1.1 is the middle of the 2.2 inch strip.
    const qreal unit = m_writer.resolution();
    painter.fillRect(QRectF(0, 0, m_page.width(), unit * 2.2), Band);
    painter.fillRect(QRectF(0, unit * 2.2, m_page.width(), unit * 0.06), Accent);
    drawBadge(painter, QPointF(m_page.width() / 2, unit * 1.1), unit * 0.6);
    painter.setPen(Accent);
    painter.setFont(font(40, true));
    painter.drawText(QRectF(0, unit * 3.2, m_page.width(), unit), Qt::AlignCenter, GuideBook::Title());
    painter.setPen(Ink);
    painter.setFont(font(20));
    painter.drawText(QRectF(0, unit * 4.3, m_page.width(), unit * 0.6), Qt::AlignCenter,
                     GuideBook::Subtitle());
    painter.setFont(font(12));
    painter.drawText(QRectF(0, m_page.height() - unit * 1.2, m_page.width(), unit * 0.4), Qt::AlignCenter,
                     QStringLiteral("Manuale dell'utente"));
}

// The question mark in a blue disc, as on the help window.
void GuideWriter::drawBadge(QPainter& painter, const QPointF& centre, qreal radius)
{
    painter.setPen(QPen(Qt::white, radius * 0.08));
    painter.setBrush(Accent);
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(Qt::NoBrush);
    // The pen is still white from the rim, which makes the question mark white too. Its size is
    // fixed at 40 points and does not follow radius.
    painter.setFont(font(40, true));
    painter.drawText(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                     Qt::AlignCenter, QStringLiteral("?"));
}

void GuideWriter::drawContents(QPainter& painter, const QList<int>& pages)
{
    const qreal unit = m_writer.resolution();
    painter.setPen(Accent);
    painter.setFont(font(18, true));
    painter.drawText(QRectF(0, 0, m_page.width(), unit * 0.5), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Indice"));
    painter.setFont(font(12));
    painter.setPen(Ink);
    const QList<GuideChapter> chapters = GuideBook::Chapters();
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        // Rows are 0.4 inch apart and 0.35 high, so they do not overlap; the third row (i = 2)
        // starts at 1.8 inches.
        const QRectF line(0, unit * (1.0 + 0.4 * i), m_page.width(), unit * 0.35);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1. %2").arg(i + 1).arg(chapters[i].title));
        // Drawn into the same rectangle as the title, but against the right edge. pages must hold
        // an entry for each chapter, in chapter order.
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, QString::number(pages[i]));
    }
    drawFooter(painter, 2);
}

// Line by line, so a paragraph that runs across pages puts each line on
// one page only and the text reads back once.
void GuideWriter::drawBodyPage(QPainter& painter, int index)
{
    const qsizetype first = m_starts[index];
    // The last page has no following start and runs to the end of the body.
    const qsizetype end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_lines.size();
    const qreal top = m_lineBoxes[first].top;
    for (qsizetype i = first; i < end; ++i) {
        const QPointF origin = m_lines[i].layout->position();
        // draw() adds the line's own offset to the point it is given, so only the block's origin
        // is passed, moved up by the top of the page. For a block at 5000 and a page starting with
        // its line at 5060, the origin is -60 and that line lands at 0.
        m_lines[i].layout->lineAt(m_lines[i].index).draw(&painter, QPointF(origin.x(), origin.y() - top));
    }
    drawFooter(painter, FrontPages + 1 + index);
}

void GuideWriter::drawFooter(QPainter& painter, int pageNumber)
{
    painter.setPen(Accent);
    painter.setFont(font(9));
    // Only the lower 60 percent of the kept strip is used: at 300 dots per inch the strip is 150
    // pixels, 90 for the text and 60 as a gap below the body.
    const QRectF area(0, m_page.height() - m_footer * 0.6, m_page.width(), m_footer * 0.6);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     GuideBook::Title() + QStringLiteral(" - ") + GuideBook::Subtitle());
    painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, QString::number(pageNumber));
}

bool GuideWriter::write()
{
    QPainter painter;
    // Fails when the output cannot be opened, for instance in a folder that does not exist.
    if (!painter.begin(&m_writer))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    drawTitlePage(painter);
    m_writer.newPage();
    drawContents(painter, chapterPages());
    for (int index = 0; index < pageCount(); ++index) {
        // The writer starts out on its first page, so a new one is asked for before each later
        // page and not after it, which would leave a blank sheet at the end.
        m_writer.newPage();
        drawBodyPage(painter, index);
    }
    return painter.end();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    // Checked after the application object is built, because that removes the options Qt itself
    // understands, such as -platform, from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora_mkguide <output.pdf>\n");
        return 2;
    }
    QPdfWriter writer(QString::fromLocal8Bit(argv[1]));
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // The order is left, top, right, bottom. This leaves 170 by 262 mm of the A4 sheet, about 2008
    // by 3094 pixels.
    writer.setPageMargins(QMarginsF(20, 20, 20, 15), QPageLayout::Millimeter);
    writer.setTitle(GuideBook::Title() + QStringLiteral(" - ") + GuideBook::Subtitle());
    writer.setCreator(GuideBook::Title());
    if (!GuideWriter(writer).write()) {
        std::fprintf(stderr, "velmora_mkguide: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
