#pragma once

#include "core/plan/PlanBinding.h"
#include "core/plan/SeatPlan.h"
#include "core/rows/RowList.h"

#include <QString>
#include <QStringList>

class QPainter;
class QPrinter;

/// What one print of a plan puts on paper.
struct PlanReportContent {
    QString title;
    QString titleName;
    SeatPlan plan;
    RowList rows;
    QString dateLine;
};

/// The printed plan, painted one page at a time: the plan and its legend on
/// the first page, who sits where on the pages after it.
class PlanReport {
public:
    explicit PlanReport(PlanReportContent content);

    int pageCount() const;
    /// The lines of who sits where, as printed.
    const QStringList& lines() const { return m_lines; }
    /// Lines that fit on a page after the first.
    static int LinesPerPage();
    bool print(QPrinter& printer) const;

private:
    void paintTitle(QPainter& painter, double scale) const;
    void paintPlan(QPainter& painter, double scale) const;
    void paintLegend(QPainter& painter, double scale) const;
    void paintLines(QPainter& painter, int page, double scale) const;
    void paintFooter(QPainter& painter, double top, double scale) const;

    PlanReportContent m_content;
    PlanBinding m_binding;
    QStringList m_lines;
};
