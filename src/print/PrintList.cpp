#include "PrintList.h"

#include "kit/MessageBox.h"
#include "print/ListReport.h"
#include "print/PrintSetup.h"

#include <QDate>
#include <QPrinter>

void PrintList(QWidget* owner, const QString& reportName, const QString& title, const RowList& rows,
               const QString& titleName)
{
    // Built before the dialog, which needs the page count.
    const ListReport report({title, rows, ListReport::DateLine(QDate::currentDate()), titleName});
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(reportName);
    printer.setCreator(QStringLiteral("Velmora"));
    // Set before the dialog so that it opens on the report's page.
    SetReportPage(printer);
    if (!AskPrinter(owner, printer, reportName, report.pageCount()))
        return;
    // The report is laid out for its own page, whatever the printer's default.
    SetReportPage(printer);
    // Fails when painting cannot begin or end properly; leaving the dialog without printing
    // returns earlier, with no warning.
    if (!report.print(printer))
        ShowWarning(QStringLiteral("Printer selected is not valid"));
}
