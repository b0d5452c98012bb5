#pragma once

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

/// What every printed report of the program shares: its page, and the print
/// dialog (or the test's seam in its place).

/// Landscape A4 with margins of 10 mm.
void SetReportPage(QPrinter& printer);

/// The print dialog for a report of pageCount pages named reportName, or the
/// installed PrintSeam's answer; with no printer installed it offers a PDF
/// file. True to print.
bool AskPrinter(QWidget* owner, QPrinter& printer, const QString& reportName, int pageCount);

/// Visits the pages the printer was asked for (all, the current one, or the
/// listed ones), in printed order, once for each copy the printer cannot
/// make itself.
void ForEachPrintedPage(const QPrinter& printer, int pageCount, const std::function<void(int page)>& visit);
