/*
 * Paints a list of rows onto a printer, with positions worked out in units of 1/96 inch and
 * multiplied by one scale to reach printer pixels. The layout is fixed at construction from the
 * row count alone, and says which rows, title and date band belong to a page. print opens a single
 * painter and paints each requested page through paintPage. Title and rows are measured with the
 * printer's own font metrics, so fitting and centring hold at its resolution.
 */
#include "ListReport.h"

#include "print/PrintSetup.h"

#include <QDate>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPrinter>

namespace {

constexpr double Mm = ReportLayout::UnitsPerMm;
const QColor BandColour(0x70, 0x80, 0x90); // slate grey

QFont ReportFont(const QString& family, double points, bool bold)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setStyleHint(bold ? QFont::SansSerif : QFont::TypeWriter);
    font.setFixedPitch(!bold);
    font.setKerning(false);
    return font;
}

QFont BandFont(double points)
{
    return ReportFont(QStringLiteral("Verdana"), points, true);
}

QFont RowFont()
{
    return ReportFont(QStringLiteral("Courier New"), 8.0, false);
}

QRectF Scaled(double scale, double left, double top, double width, double height)
{
    return QRectF(left * scale, top * scale, width * scale, height * scale);
}

// A grey box with one white centred line, as the title and the date line.
void PaintBox(QPainter& painter, const QRectF& box, double points, const QString& text)
{
    painter.fillRect(box, BandColour);
    painter.setPen(Qt::white);
    painter.setFont(BandFont(points));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace

// The layout reads the row count from m_content, not from the moved-from parameter, so m_content
// must stay declared before m_layout.
ListReport::ListReport(ReportContent content) : m_content(std::move(content)), m_layout(m_content.rows.count())
{
}

QString ListReport::DateLine(const QDate& day)
{
    // The regional short form, with the year written in full as desktop
    // settings usually show it (14/12/2026 rather than 14/12/26).
    QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    // The test protects a format that already has four digits: "yyyy" holds "yy" twice and would
    // become eight letters. "dd/MM/yy" becomes "dd/MM/yyyy".
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return QStringLiteral("Stampa eseguita in data ") + QLocale::system().toString(day, format);
}

bool ListReport::print(QPrinter& printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // At 1200 dots per inch the scale is 12.5, so a 96 unit length covers 1200 pixels, one inch.
    const double scale = printer.resolution() / 96.0;
    bool first = true;
    ForEachPrintedPage(printer, pageCount(), [&](int page) {
        // Beginning the painter already opens the first sheet. A flag is used rather than page 0,
        // since a chosen range may start further on.
        if (!first)
            printer.newPage();
        first = false;
        paintPage(painter, page, scale);
    });
    return painter.end();
}

void ListReport::paintPage(QPainter& painter, int page, double scale) const
{
    if (ReportLayout::hasTitle(page))
        paintTitle(painter, scale);
    paintRows(painter, page, scale);
    if (page == m_layout.footerPage())
        paintFooter(painter, scale);
}

QString ListReport::FitTitle(const QString& lead, const QString& name, const QFont& font,
                             QPaintDevice* device, double width)
{
    const QFontMetricsF metrics(font, device);
    if (metrics.horizontalAdvance(lead + name) <= width)
        return lead + name;
    // Only the name is shortened, to the width the lead leaves: 1000 pixels with a lead of 400
    // leave it 600.
    return lead + metrics.elidedText(name, Qt::ElideMiddle, width - metrics.horizontalAdvance(lead));
}

void ListReport::paintTitle(QPainter& painter, double scale) const
{
    const QRectF box = Scaled(scale, 2 * Mm, 1 * Mm, 273 * Mm, 5 * Mm);
    // A little air at both ends of the band.
    const double room = box.width() - 2 * 2 * Mm * scale;
    const QString title =
        FitTitle(m_content.title, m_content.titleName, BandFont(9.0), painter.device(), room);
    PaintBox(painter, box, 9.0, title);
}

void ListReport::paintRows(QPainter& painter, int page, double scale) const
{
    const ReportLayout::PageRows rows = m_layout.rowsOn(page);
    if (rows.count == 0)
        return;
    const QFont font = RowFont();
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font, painter.device());
    const double left = 3 * Mm * scale;
    // Rows are drawn as held; one longer than the text object is cut at its edge.
    painter.save();
    painter.setClipRect(Scaled(scale, 3 * Mm, rows.top, 273 * Mm, ReportLayout::PageHeight - rows.top));
    // drawText at a point takes the baseline, so this centres the text in its line: a 200 pixel
    // line with height 140 and ascent 110 gives 30 + 110 = 140.
    const double lead = (ReportLayout::LineHeight * scale - metrics.height()) / 2 + metrics.ascent();
    for (qsizetype row = rows.first; row < rows.first + rows.count; ++row) {
        const double top = m_layout.rowTop(page, row) * scale;
        painter.drawText(QPointF(left, top + lead), m_content.rows.at(row));
    }
    painter.restore();
}

void ListReport::paintFooter(QPainter& painter, double scale) const
{
    const double top = m_layout.footerTop();
    PaintBox(painter, Scaled(scale, 3 * Mm, top + 2 * Mm, 272 * Mm, 5 * Mm), 8.0, m_content.dateLine);
}
