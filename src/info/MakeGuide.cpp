// Writes the printed user guide from the same texts the help window shows,
// with the pictures of the windows taken of the program itself.
// Usage: velmora_mkguide <output.pdf> <folder of the windows' pictures>

#include "core/content/GuideBook.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cstdio>

namespace {

const QColor Ink(0x1D, 0x2B, 0x3A);
const QColor Accent(0x1D, 0x4F, 0x8E);
const QColor Band(0xBF, 0xD8, 0xEF);
const QColor CodeInk(0x15, 0x3A, 0x5E);
const QColor CodeBackground(0xEE, 0xF2, 0xF6);
const QString MonospacedFamily = QStringLiteral("Liberation Mono");

/// The guide laid out on A4 pages of the writer: the title page and the
/// contents page are drawn directly, the chapters are laid out as one text
/// document and cut into pages line by line (GuideBook::PageStarts).
class GuideWriter {
public:
    GuideWriter(QPdfWriter& writer, const QString& pictures);
    bool write();
    /// Why the guide cannot be written (a picture missing or left over).
    const QString& fault() const { return m_fault; }

private:
    // The title and the contents come before the body, so body page 0 is numbered 3. The contents
    // and the footers both count from this, which keeps them in agreement.
    static constexpr int FrontPages = 2;

    // addCode measures with this size and drawCode draws with it; if they differed, the lines
    // would not fit their band.
    static constexpr qreal CodePoints = 10;

    /// Lines of commands or settings, drawn in the room their block keeps.
    struct Code {
        QStringList lines;
        qreal lineHeight = 0;
        QSizeF size;
    };

    /// A window's picture in the body: drawn in the room its block keeps.
    struct Figure {
        QImage picture;
        QSizeF size; // the picture's room on the page, device pixels
        QString caption;
    };

    /// A line of the body: its block's layout and its number there.
    struct BodyLine {
        // Points into m_body's own layout, so the body must not be edited once the lines have been
        // recorded.
        const QTextLayout* layout;
        int index;
    };

    void loadPictures(const QString& folder);
    void buildChapters();
    void addHeading(QTextCursor& cursor, const QString& text, bool first);
    void addParagraph(QTextCursor& cursor, const QString& text);
    void addCode(QTextCursor& cursor, const QString& text);
    void addFigure(QTextCursor& cursor, const GuideFigure& figure, int number);
    void drawFigure(QPainter& painter, const Figure& figure, const QPointF& at);
    void drawCode(QPainter& painter, const Code& code, const QPointF& at);
    QFont monospaced(qreal points) const;
    void cutPages();
    int pageCount() const { return int(m_starts.size()); }
    QList<int> chapterPages() const;
    void drawTitlePage(QPainter& painter);
    void drawBadge(QPainter& painter, const QPointF& centre, qreal radius);
    void drawContents(QPainter& painter, const QList<int>& pages);
    void drawBodyPage(QPainter& painter, int index);
    void drawFooter(QPainter& painter, int pageNumber);
    QFont font(qreal points, bool bold = false) const;

    // Held by reference: the writer must outlive this object.
    QPdfWriter& m_writer;
    QRectF m_page;  // printable area, device pixels
    qreal m_footer; // height kept for the page number
    qreal m_bodyHeight;
    QTextDocument m_body;
    QList<QTextBlock> m_headings;
    // Runs parallel to m_lineBoxes: the same index means the same line in both, and m_starts holds
    // indexes into them.
    QList<BodyLine> m_lines;
    QList<GuideLine> m_lineBoxes;
    QList<qsizetype> m_starts; // first line of each body page
    QHash<QString, QImage> m_pictures; // by window name
    qreal m_pictureScale = 1;          // device pixels per pixel of a window
    QHash<int, Figure> m_figures;      // by block number
    QHash<int, Code> m_codes;          // by block number
    // Leads from a recorded line back to its block number, the key of m_figures and m_codes.
    QHash<const QTextLayout*, int> m_blockOfLayout;
    // Empty while all is well. A later fault replaces an earlier one, and write refuses to start
    // if there is one.
    QString m_fault;
};

GuideWriter::GuideWriter(QPdfWriter& writer, const QString& pictures) : m_writer(writer)
{
    m_page = QRectF(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
    // Half an inch: 150 pixels at 300 dots per inch.
    m_footer = writer.resolution() * 0.5;
    // Set before any text goes in, so that fonts and line heights are measured at the writer's
    // resolution and not the screen's.
    m_body.documentLayout()->setPaintDevice(&m_writer);
    m_body.setDefaultFont(font(11));
    m_body.setDocumentMargin(0);
    m_body.setTextWidth(m_page.width());
    m_bodyHeight = m_page.height() - m_footer;
    // The order matters: the chapters need the pictures and their scale, and the pages can be cut
    // only when the body is complete.
    loadPictures(pictures);
    buildChapters();
    cutPages();
}

// Every window's picture, all at one scale: the widest four fifths as wide
// as the text, so a page holds a picture of a screen and its text.
void GuideWriter::loadPictures(const QString& folder)
{
    const QDir dir(folder);
    // Starts at 1 so that the division below holds even when the folder has no pictures.
    qreal widest = 1;
    for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        QImage picture(dir.filePath(name));
        if (picture.isNull()) {
            m_fault = QStringLiteral("cannot read the picture %1").arg(dir.filePath(name));
            continue;
        }
        // Widths are compared in window units: a picture 1600 pixels wide taken at a ratio of 2
        // counts as 800.
        widest = qMax(widest, picture.width() / picture.devicePixelRatio());
        // Dropping the four characters of ".png" leaves the window's name, by which the guide's
        // figures ask for it.
        m_pictures.insert(name.chopped(4), picture);
    }
    // With text 2000 wide and a widest window of 1000 the scale is 1.6: that window prints 1600
    // wide, and one of 500 prints 800.
    m_pictureScale = m_page.width() * 0.8 / widest;
    // Checked both ways: a figure without a picture is a fault, and so is a picture that no figure
    // uses.
    QSet<QString> placed;
    for (const GuideFigure& figure : GuideBook::Figures()) {
        placed.insert(figure.window);
        if (!m_pictures.contains(figure.window))
            m_fault = QStringLiteral("no picture of the window %1").arg(figure.window);
    }
    for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it)
        if (!placed.contains(it.key()))
            m_fault = QStringLiteral("the window %1 has a picture but no place in the guide").arg(it.key());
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
    const QList<GuideFigure> figures = GuideBook::Figures();
    // Runs on through all chapters and goes up only for figures that are placed, so the captions
    // have no gaps.
    int number = 0;
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        addHeading(cursor, QStringLiteral("%1. %2").arg(i + 1).arg(chapters[i].title), i == 0);
        for (qsizetype p = 0; p < chapters[i].paragraphs.size(); ++p) {
            const QString& text = chapters[i].paragraphs[p];
            if (GuideBook::IsCodeBlock(text))
                addCode(cursor, text);
            else
                addParagraph(cursor, text);
            // A figure goes right after the paragraph whose index it names, counted from 0 within
            // its chapter. One without a picture is passed over, as loadPictures has already
            // recorded the fault.
            for (const GuideFigure& figure : figures)
                if (figure.chapter == chapters[i].title && figure.after == p &&
                    m_pictures.contains(figure.window))
                    addFigure(cursor, figure, ++number);
        }
    }
    // The loop above silently drops a figure whose chapter title or paragraph index matches
    // nothing, so each is looked up again here and reported.
    for (const GuideFigure& figure : figures) {
        const auto chapter = std::find_if(chapters.begin(), chapters.end(),
                                          [&](const GuideChapter& c) { return c.title == figure.chapter; });
        if (chapter == chapters.end() || figure.after < 0 || figure.after >= chapter->paragraphs.size())
            m_fault =
                QStringLiteral("the picture of %1 follows no paragraph of the guide").arg(figure.window);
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
    // another would leave a blank line above it.
    if (first) {
        cursor.setBlockFormat(block);
        cursor.setBlockCharFormat(look);
    } else {
        cursor.insertBlock(block, look);
    }
    cursor.insertText(text, look);
    // Remembered so that cutPages can tell which lines open a chapter.
    m_headings.append(cursor.block());
}

void GuideWriter::addParagraph(QTextCursor& cursor, const QString& text)
{
    QTextCharFormat look;
    look.setFont(font(11));
    look.setForeground(Ink);
    QTextCharFormat code = look;
    code.setFont(monospaced(10.5));
    code.setForeground(CodeInk);
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignJustify);
    block.setBottomMargin(m_writer.resolution() * 0.12);
    block.setLineHeight(125, QTextBlockFormat::ProportionalHeight);
    cursor.insertBlock(block, look);
    // The text is split into runs, so commands inside a sentence change face and colour without
    // breaking the paragraph.
    for (const GuideSpan& span : GuideBook::Spans(text))
        cursor.insertText(span.text, span.code ? code : look);
}

QFont GuideWriter::monospaced(qreal points) const
{
    QFont face(MonospacedFamily);
    // If the named family is not installed, the hint asks for another monospaced one.
    face.setStyleHint(QFont::Monospace);
    face.setPointSizeF(points);
    return face;
}

// Commands and settings as they are typed: a monospaced face, line by line,
// on a light band, kept whole on one page like a picture.
void GuideWriter::addCode(QTextCursor& cursor, const QString& text)
{
    Code code;
    code.lines = GuideBook::PrintedText(text).split(QLatin1Char('\n'));
    // Measured against the writer, so that the height matches what is later printed.
    const QFontMetricsF metrics(monospaced(CodePoints), &m_writer);
    // Must stay the same as the padding in drawCode.
    const qreal padding = m_writer.resolution() * 0.06;
    code.lineHeight = metrics.lineSpacing();
    // At 300 dots per inch the padding is 18 pixels, so three lines of 50 make a band of 150 + 36
    // = 186.
    code.size = QSizeF(m_page.width(), code.lineHeight * code.lines.size() + 2 * padding);
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignLeft);
    block.setBottomMargin(m_writer.resolution() * 0.12);
    cursor.insertBlock(block);
    // The image has a size but no picture behind it: it only keeps the room. Being a single line
    // of text to the layout, it cannot be split between pages, and drawBodyPage draws the code
    // there instead.
    QTextImageFormat room;
    room.setName(QStringLiteral("code"));
    room.setWidth(code.size.width());
    room.setHeight(code.size.height());
    cursor.insertImage(room);
    // The block number stays a valid key because text is only ever added at the end; a block
    // inserted earlier would shift it.
    m_codes.insert(cursor.block().blockNumber(), code);
}

void GuideWriter::drawCode(QPainter& painter, const Code& code, const QPointF& at)
{
    const qreal padding = m_writer.resolution() * 0.06;
    painter.fillRect(QRectF(at, code.size), CodeBackground);
    painter.setFont(monospaced(CodePoints));
    painter.setPen(CodeInk);
    for (qsizetype i = 0; i < code.lines.size(); ++i)
        painter.drawText(QRectF(at.x() + 3 * padding, at.y() + padding + i * code.lineHeight,
                                code.size.width() - 6 * padding, code.lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, code.lines[i]);
}

// The picture and its caption keep one line's room, so a page never parts them.
void GuideWriter::addFigure(QTextCursor& cursor, const GuideFigure& figure, int number)
{
    Figure shown;
    shown.picture = m_pictures.value(figure.window);
    shown.caption = QStringLiteral("Figura %1. %2").arg(number).arg(figure.caption);
    const QSizeF pixels = QSizeF(shown.picture.size()) / shown.picture.devicePixelRatio();
    shown.size = pixels * m_pictureScale;
    // The room for the caption: drawFigure uses up these 0.3 inches as a gap of 0.05 and a text
    // box of 0.25.
    const qreal captionHeight = m_writer.resolution() * 0.3;
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignHCenter);
    block.setTopMargin(m_writer.resolution() * 0.05);
    block.setBottomMargin(m_writer.resolution() * 0.15);
    cursor.insertBlock(block);
    QTextImageFormat room;
    room.setName(QStringLiteral("figure:") + figure.window);
    room.setWidth(shown.size.width());
    room.setHeight(shown.size.height() + captionHeight);
    cursor.insertImage(room);
    m_figures.insert(cursor.block().blockNumber(), shown);
}

void GuideWriter::drawFigure(QPainter& painter, const Figure& figure, const QPointF& at)
{
    // Centred on the page from its own width; only the height of the given point is used.
    const QRectF place(QPointF((m_page.width() - figure.size.width()) / 2, at.y()), figure.size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(place, figure.picture);
    painter.setPen(QPen(QColor(0x9A, 0xA8, 0xB6), m_writer.resolution() / 150.0));
    // Drawn after the picture so that the frame lies over its edge. This relies on the painter
    // having no brush, which would fill the picture over.
    painter.drawRect(place);
    QFont captionFont = font(9.5);
    captionFont.setItalic(true);
    painter.setFont(captionFont);
    painter.setPen(Accent);
    painter.drawText(QRectF(0, place.bottom() + m_writer.resolution() * 0.05, m_page.width(),
                            m_writer.resolution() * 0.25),
                     Qt::AlignHCenter | Qt::AlignTop, figure.caption);
}

void GuideWriter::cutPages()
{
    m_body.documentLayout()->documentSize(); // lays the whole body out
    for (QTextBlock block = m_body.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        m_blockOfLayout.insert(layout, block.blockNumber());
        const bool heading = m_headings.contains(block);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            m_lines.append({layout, i});
            // The top is counted from the start of the whole body, not of the block. Only the
            // first line of a heading is marked, so one that wraps onto two lines still opens a
            // single chapter.
            m_lineBoxes.append({layout->position().y() + line.y(), line.height(), heading && i == 0});
        }
    }
    m_starts = GuideBook::PageStarts(m_lineBoxes, m_bodyHeight);
}

QList<int> GuideWriter::chapterPages() const
{
    QList<int> pages;
    for (qsizetype page = 0; page < m_starts.size(); ++page) {
        // Only the first line of a page is looked at, so a chapter is listed only if its heading
        // stands at the top of a page. Body page 4 gives 2 + 1 + 4 = 7.
        if (m_lineBoxes[m_starts[page]].opensChapter)
            pages.append(FrontPages + 1 + int(page));
    }
    return pages;
}

void GuideWriter::drawTitlePage(QPainter& painter)
{
    // One inch in device pixels; the positions below are in inches.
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
    // The brush is cleared because the painter keeps its state from page to page and drawFigure's
    // frame would otherwise be filled. The white pen stays on for the question mark.
    painter.setBrush(Qt::NoBrush);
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
        // One entry every 0.4 inches, starting an inch down: the fifth, with i = 4, stands at 2.6.
        const QRectF line(0, unit * (1.0 + 0.4 * i), m_page.width(), unit * 0.35);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1. %2").arg(i + 1).arg(chapters[i].title));
        // Pairs chapter i with page i, so chapterPages must have found one page for each chapter,
        // in the same order.
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, QString::number(pages[i]));
    }
    drawFooter(painter, 2);
}

// Line by line, so a paragraph that runs across pages puts each line on
// one page only and the text reads back once.
void GuideWriter::drawBodyPage(QPainter& painter, int index)
{
    const qsizetype first = m_starts[index];
    // A page ends where the next begins, and the last one runs to the final line.
    const qsizetype end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_lines.size();
    const qreal top = m_lineBoxes[first].top;
    for (qsizetype i = first; i < end; ++i) {
        const QTextLayout* layout = m_lines[i].layout;
        const QTextLine line = layout->lineAt(m_lines[i].index);
        // Moves the body up so that the page's first line lands at 0. If that line is at 5000 in a
        // block that starts at 4900, the origin is -100 and the line's own offset of 100 brings it
        // back to 0.
        const QPointF origin(layout->position().x(), layout->position().y() - top);
        const int number = m_blockOfLayout.value(layout, -1);
        // A figure's block holds just the line that keeps its room, so the picture is drawn there
        // and the line itself is skipped.
        if (const auto figure = m_figures.constFind(number); figure != m_figures.cend()) {
            drawFigure(painter, *figure, origin + QPointF(0, line.y()));
            continue;
        }
        if (const auto code = m_codes.constFind(number); code != m_codes.cend()) {
            // The band is as wide as the page, so it starts at 0 whatever the block's own
            // position.
            drawCode(painter, *code, QPointF(0, origin.y() + line.y()));
            continue;
        }
        line.draw(&painter, origin);
    }
    drawFooter(painter, FrontPages + 1 + index);
}

void GuideWriter::drawFooter(QPainter& painter, int pageNumber)
{
    painter.setPen(Accent);
    painter.setFont(font(9));
    // The text takes the lower 60 percent of the kept strip, 90 of 150 pixels, and the other 60
    // part it from the body.
    const QRectF area(0, m_page.height() - m_footer * 0.6, m_page.width(), m_footer * 0.6);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     GuideBook::Title() + QStringLiteral(" - ") + GuideBook::Subtitle());
    painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, QString::number(pageNumber));
}

bool GuideWriter::write()
{
    // Checked before the painter begins, so no page is drawn for a guide with a fault.
    if (!m_fault.isEmpty())
        return false;
    QPainter painter;
    if (!painter.begin(&m_writer))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    drawTitlePage(painter);
    // The painter starts on the first page, so a new one is asked for only before the contents and
    // each body page.
    m_writer.newPage();
    drawContents(painter, chapterPages());
    for (int index = 0; index < pageCount(); ++index) {
        m_writer.newPage();
        drawBodyPage(painter, index);
    }
    // Ending can fail as well, and the caller must then report the guide as not written.
    return painter.end();
}

} // namespace

int main(int argc, char** argv)
{
    // Needed before any font or text layout is used. It also takes the options it knows out of
    // argc, so the arguments are counted after it.
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora_mkguide <output.pdf> <pictures folder>\n");
        return 2;
    }
    QPdfWriter writer(QString::fromLocal8Bit(argv[1]));
    // Resolution, page size and margins must be final before GuideWriter is made, since its
    // constructor measures the page from them.
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 15), QPageLayout::Millimeter);
    writer.setTitle(GuideBook::Title() + QStringLiteral(" - ") + GuideBook::Subtitle());
    writer.setCreator(GuideBook::Title());
    GuideWriter guide(writer, QString::fromLocal8Bit(argv[2]));
    if (!guide.write()) {
        // The fault is empty when the painter could not begin or end; the message then names the
        // output file alone. The exit code is 1 here and 2 for wrong usage.
        std::fprintf(stderr, "velmora_mkguide: cannot write %s%s%s\n", argv[1],
                     guide.fault().isEmpty() ? "" : ": ", qPrintable(guide.fault()));
        return 1;
    }
    return 0;
}
