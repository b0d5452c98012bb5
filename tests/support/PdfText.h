#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

/// Reads a PDF back with poppler-utils, as a person would see it.
namespace PdfText {

/// Empty when pdftotext or pdfinfo is missing.
QString MissingTools();
/// Text of every page, laid out as printed.
QStringList Pages(const QString& pdfPath);
/// One value of pdfinfo ("Pages", "Page size", "Title").
QString Info(const QString& pdfPath, const QString& key);

/// A word on a page and its box in points.
struct Word {
    int page;
    QRectF box;
    QString text;
};
QList<Word> Words(const QString& pdfPath);

} // namespace PdfText
