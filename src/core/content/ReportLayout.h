#pragma once

#include <QtGlobal>

/// Where the parts of the printed list fall: which rows go on which page and
/// at what height. Lengths are report units (1/96 inch) from the top of a
/// page's printable area. Every answer is computed from the row count alone,
/// so a list of any length costs nothing to hold.
class ReportLayout {
public:
    static constexpr double UnitsPerMm = 96.0 / 25.4;
    static constexpr double PageWidth = 277.0 * UnitsPerMm; // A4 landscape less 10 mm margins
    static constexpr double PageHeight = 190.0 * UnitsPerMm;
    static constexpr double TitleHeight = 8.0 * UnitsPerMm;
    static constexpr double LineHeight = 12.822;
    static constexpr double BandPadding = 10.0; // below the last row, inside the data band
    static constexpr double FooterHeight = 8.0 * UnitsPerMm;

    /// Rows of one page: [first, first + count), the first at top.
    struct PageRows {
        qsizetype first = 0;
        qsizetype count = 0;
        double top = 0.0;
    };

    explicit ReportLayout(qsizetype rowCount);

    qsizetype rowCount() const { return m_rowCount; }
    int pageCount() const;
    /// The title band is printed once, at the top of the first page.
    static bool hasTitle(int page) { return page == 0; }
    PageRows rowsOn(int page) const;
    double rowTop(int page, qsizetype row) const;
    /// Height of the whole data band: every row plus the padding below.
    double dataBandHeight() const;
    int footerPage() const;
    double footerTop() const;

    /// Rows that fit on the first page (below the title) and on the others.
    static qsizetype firstPageCapacity();
    static qsizetype nextPageCapacity();

private:
    int lastRowPage() const;
    bool footerFitsAfterRows() const;

    qsizetype m_rowCount;
};
