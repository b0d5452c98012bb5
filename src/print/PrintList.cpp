#include "PrintList.h"

#include "kit/MessageBox.h"
#include "kit/MinimiseGuard.h"
#include "kit/ModalDialog.h"
#include "print/ListReport.h"
#include "print/PrintSeam.h"

#include <QDate>
#include <QDir>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

namespace {

void SetReportPage(QPrinter& printer)
{
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

// With no printer installed the dialog opens on printing to a PDF file, so
// the list can always be kept.
void OfferPdfWithoutPrinter(QPrinter& printer, const QString& reportName)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir(folder).filePath(reportName + QStringLiteral(".pdf")));
}

bool AskPrinter(QWidget* owner, QPrinter& printer, const QString& reportName, int pageCount)
{
    printer.setFromTo(1, pageCount);
    if (PrintSeam::isInstalled())
        return PrintSeam::answer(printer);
    OfferPdfWithoutPrinter(printer, reportName);
    QPrintDialog dialog(&printer, owner);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    RestoreWhenMinimised(&dialog);
    dialog.setMinMax(1, pageCount);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCurrentPage | QAbstractPrintDialog::PrintCollateCopies);
    return Modal::Exec(dialog) == QDialog::Accepted;
}

} // namespace

void PrintList(QWidget* owner, const QString& reportName, const QString& title, const QStringList& rows)
{
    const ListReport report({title, rows, ListReport::DateLine(QDate::currentDate())});
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(reportName);
    printer.setCreator(QStringLiteral("Velmora"));
    SetReportPage(printer);
    if (!AskPrinter(owner, printer, reportName, report.pageCount()))
        return;
    // The report is laid out for its own page, whatever the printer's default.
    SetReportPage(printer);
    if (!report.print(printer))
        ShowWarning(QStringLiteral("Printer selected is not valid"));
}
