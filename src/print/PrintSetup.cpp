#include "PrintSetup.h"

#include "kit/MinimiseGuard.h"
#include "kit/ModalDialog.h"
#include "print/PrintSeam.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QStandardPaths>

void SetReportPage(QPrinter& printer)
{
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

namespace {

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

} // namespace

namespace {

// Page selection of the dialog: all pages, the current one (the first, as no
// preview is shown) or the listed pages.
bool Wanted(const QPrinter& printer, int page)
{
    switch (printer.printRange()) {
    case QPrinter::CurrentPage:
        return page == 0;
    case QPrinter::PageRange:
        return printer.pageRanges().isEmpty() || printer.pageRanges().contains(page + 1);
    default:
        return true;
    }
}

// Visits the pages in printed order, painting here the copies the printer
// cannot make itself.
} // namespace

void ForEachPrintedPage(const QPrinter& printer, int pageCount, const std::function<void(int page)>& visit)
{
    const int copies = printer.supportsMultipleCopies() ? 1 : qMax(1, printer.copyCount());
    const bool collate = printer.collateCopies();
    for (int outer = 0; outer < (collate ? copies : pageCount); ++outer) {
        for (int inner = 0; inner < (collate ? pageCount : copies); ++inner) {
            const int page = collate ? inner : outer;
            if (Wanted(printer, page))
                visit(page);
        }
    }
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
