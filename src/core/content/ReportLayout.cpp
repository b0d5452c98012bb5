/*
 * Works out the printed list's pages by plain arithmetic on the row count. The two page capacities
 * give the last page with rows; from it follow the rows of each page and then the footer, which
 * sits below the last row or, lacking room, alone on one more page.
 */
#include "ReportLayout.h"

#include <cmath>

namespace {

// Slack for rows that end exactly at the bottom of the printable area.
constexpr double Tolerance = 1e-6;

qsizetype LinesIn(double height)
{
    return qsizetype(std::floor(height / ReportLayout::LineHeight + Tolerance));
}

} // namespace

ReportLayout::ReportLayout(qsizetype rowCount) : m_rowCount(qMax<qsizetype>(rowCount, 0)) {}

qsizetype ReportLayout::firstPageCapacity()
{
    return LinesIn(PageHeight - TitleHeight);
}

qsizetype ReportLayout::nextPageCapacity()
{
    return LinesIn(PageHeight);
}

// Rounds up the rows left over after page 0. With 53 rows on page 0 and 56 on later ones, 110 rows
// leave 57, and (57 + 55) / 56 gives page 2.
int ReportLayout::lastRowPage() const
{
    const qsizetype beyondFirst = m_rowCount - firstPageCapacity();
    if (beyondFirst <= 0)
        return 0;
    return int((beyondFirst + nextPageCapacity() - 1) / nextPageCapacity());
}

ReportLayout::PageRows ReportLayout::rowsOn(int page) const
{
    PageRows rows;
    if (page < 0)
        return rows;
    // A page that holds only the footer lands here: no rows, starting past the last one.
    if (page > lastRowPage()) {
        rows.first = m_rowCount;
        return rows;
    }
    rows.first = page == 0 ? 0 : firstPageCapacity() + (page - 1) * nextPageCapacity();
    const qsizetype capacity = page == 0 ? firstPageCapacity() : nextPageCapacity();
    rows.count = qMin(capacity, m_rowCount - rows.first);
    rows.top = hasTitle(page) ? TitleHeight : 0.0;
    return rows;
}

double ReportLayout::rowTop(int page, qsizetype row) const
{
    const PageRows rows = rowsOn(page);
    return rows.top + double(row - rows.first) * LineHeight;
}

double ReportLayout::dataBandHeight() const
{
    return double(m_rowCount) * LineHeight + BandPadding;
}

// On page 0, 50 rows leave room and 51 do not.
bool ReportLayout::footerFitsAfterRows() const
{
    const PageRows last = rowsOn(lastRowPage());
    const double bottom = last.top + double(last.count) * LineHeight + BandPadding + FooterHeight;
    return bottom <= PageHeight + Tolerance;
}

int ReportLayout::footerPage() const
{
    return lastRowPage() + (footerFitsAfterRows() ? 0 : 1);
}

double ReportLayout::footerTop() const
{
    if (!footerFitsAfterRows())
        return 0.0;
    const PageRows last = rowsOn(lastRowPage());
    return last.top + double(last.count) * LineHeight + BandPadding;
}

int ReportLayout::pageCount() const
{
    return footerPage() + 1;
}
