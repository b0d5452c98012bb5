#include "PrintPlan.h"

#include "kit/MessageBox.h"
#include "print/ListReport.h"
#include "print/PlanReport.h"
#include "print/PrintSetup.h"

#include <QDate>
#include <QPrinter>

void PrintPlan(QWidget* owner, const QString& reportName, const QString& title, const SeatPlan& plan,
               const RowList& rows, const QString& titleName)
{
    // The values follow the order of PlanReportContent, where titleName comes second, not last as
    // in ReportContent.
    const PlanReport report({title, titleName, plan, rows, ListReport::DateLine(QDate::currentDate())});
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(reportName);
    printer.setCreator(QStringLiteral("Velmora"));
    SetReportPage(printer);
    if (!AskPrinter(owner, printer, reportName, report.pageCount()))
        return;
    // Set again because the dialog may have changed the page, while the plan's positions are fixed
    // for this one.
    SetReportPage(printer);
    if (!report.print(printer))
        ShowWarning(QStringLiteral("Printer selected is not valid"));
}
