#pragma once

#include "core/ReportLayout.h"

#include <QString>
#include <QStringList>

class QDate;
class QPainter;
class QPrinter;

/// What one print puts into the report: the title, the rows as held and the
/// date line after the last row.
struct ReportContent {
    QString title;
    QStringList rows;
    QString dateLine;
};

/// The printed list painted onto a printer one page at a time, so the pages
/// of a long list are never held together. Built afresh for every print.
class ListReport {
public:
    explicit ListReport(ReportContent content);

    const ReportLayout& layout() const { return m_layout; }
    int pageCount() const { return m_layout.pageCount(); }
    /// Paints the pages the printer asks for (range and copies).
    /// False when the printer cannot be painted on.
    bool print(QPrinter& printer) const;

    /// "Stampa eseguita in data " and the day in the system's short form.
    static QString DateLine(const QDate& day);

private:
    void paintPage(QPainter& painter, int page, double scale) const;
    void paintTitle(QPainter& painter, double scale) const;
    void paintRows(QPainter& painter, int page, double scale) const;
    void paintFooter(QPainter& painter, double scale) const;

    ReportContent m_content;
    ReportLayout m_layout;
};
