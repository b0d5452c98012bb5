#pragma once

#include "core/content/ReportLayout.h"

#include <QString>
#include "core/rows/RowList.h"

#include <QStringList>

class QDate;
class QFont;
class QPaintDevice;
class QPainter;
class QPrinter;

/// What one print puts into the report: the title, the rows as held and the
/// date line after the last row. A title may end with a name (an event's),
/// which is shortened in its middle when the whole title would not fit its
/// band, so both the title's start and the name's end stay readable.
struct ReportContent {
    QString title;
    RowList rows;
    QString dateLine;
    QString titleName = {};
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
    /// The title as printed on the band: lead + name, the name elided in its
    /// middle when the two are wider than width.
    static QString FitTitle(const QString& lead, const QString& name, const QFont& font, QPaintDevice* device,
                            double width);

private:
    void paintPage(QPainter& painter, int page, double scale) const;
    void paintTitle(QPainter& painter, double scale) const;
    void paintRows(QPainter& painter, int page, double scale) const;
    void paintFooter(QPainter& painter, double scale) const;

    ReportContent m_content;
    ReportLayout m_layout;
};
