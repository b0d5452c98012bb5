#include "PrintList.h"

#include "kit/MessageBox.h"
#include "kit/MinimiseGuard.h"
#include "kit/ModalDialog.h"
#include "print/ListReport.h"
#include "print/PrintSeam.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QStandardPaths>

namespace {

void SetReportPage(QPrinter& printer)
{
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

// Characters of the output path the dialog shows at least.
constexpr int ShownPathLength = 80;

// The documents folder when it is there to be written in (a new user often
// has none yet, and printing into it would fail), else the home folder.
QString PdfFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QFileInfo folder(documents);
    if (!documents.isEmpty() && folder.isDir() && folder.isWritable())
        return documents;
    return QDir::homePath();
}

// With no printer installed the dialog opens on printing to a PDF file, so
// the list can always be kept.
void OfferPdfWithoutPrinter(QPrinter& printer, const QString& reportName)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        return;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir(PdfFolder()).filePath(reportName + QStringLiteral(".pdf")));
}

// The dialog would open just wide enough for its buttons, the output path cut
// to its last few characters: the path's field gets room for 80 of them.
void MakeRoomForPath(QPrintDialog& dialog, const QString& path)
{
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!field)
        return;
    const QFontMetrics metrics(field->font());
    int width = qMax(metrics.horizontalAdvance(path.right(ShownPathLength)),
                     metrics.averageCharWidth() * ShownPathLength);
    width += 4 * metrics.averageCharWidth(); // frame and text margins
    if (const QScreen* screen = dialog.screen())
        width = qMin(width, screen->availableGeometry().width() * 3 / 4);
    field->setMinimumWidth(width);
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
    MakeRoomForPath(dialog, printer.outputFileName());
    return Modal::Exec(dialog) == QDialog::Accepted;
}

} // namespace

void PrintList(QWidget* owner, const QString& reportName, const QString& title, const RowList& rows,
               const QString& titleName)
{
    const ListReport report({title, rows, ListReport::DateLine(QDate::currentDate()), titleName});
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
