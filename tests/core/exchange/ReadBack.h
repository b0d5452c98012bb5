#pragma once

// Readers of spreadsheets that share nothing with Velmora's writers or
// readers: xlsx2csv for XLSX, liborcus for ODS, Python's csv module for CSV,
// Python's zipfile for the XML parts. A cell compared through them is what
// another program sees.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <orcus/orcus_ods.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>

#include <sstream>

namespace ReadBack {

using Cells = QList<QStringList>;

/// Runs python3 with a script and arguments; its standard output, or
/// nothing (a failed check) when it fails.
inline QByteArray Python(const QString& script, const QStringList& arguments)
{
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(240'000) || python.exitCode() != 0) {
        qWarning("python3 failed: %s", python.readAllStandardError().constData());
        return {};
    }
    return python.readAllStandardOutput();
}

inline Cells FromJson(const QByteArray& json)
{
    Cells rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(json).array()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells.append(cell.toString());
        // Readers pad a row to the sheet's width; trailing empty cells say nothing.
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        rows.append(cells);
    }
    return rows;
}

/// A CSV file as Python's csv module reads it with the separator and the
/// encoding given ("cp1252", "utf-8-sig").
inline Cells Csv(const QString& path, const QString& encoding)
{
    return FromJson(Python(QStringLiteral("import csv, json, sys\n"
                                          "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
                                          "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n"),
                           {path, encoding}));
}

/// The first sheet of an XLSX file as xlsx2csv gives it.
inline Cells Xlsx(const QString& path)
{
    return FromJson(Python(
        QStringLiteral("import csv, io, json, subprocess, sys\n"
                       "out = subprocess.run(['xlsx2csv', '-q', 'all', sys.argv[1]], capture_output=True,"
                       " check=True).stdout.decode('utf-8')\n"
                       "print(json.dumps(list(csv.reader(io.StringIO(out, newline='')))))\n"),
        {path}));
}

/// One part of a zip, whole.
inline QByteArray ZipPart(const QString& path, const QString& part)
{
    return Python(QStringLiteral("import sys, zipfile\n"
                                 "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n"),
                  {path, part});
}

/// The names of a zip's parts, in order, and whether each is stored uncompressed.
inline QStringList ZipNames(const QString& path)
{
    return QString::fromUtf8(
               Python(QStringLiteral("import sys, zipfile\n"
                                     "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                     "    print(i.filename + (' stored' if i.compress_type == 0 else ''))\n"),
                      {path}))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// liborcus writes a quote and a backslash of a string after a backslash.
inline QString unescaped(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

/// An ODS file's first sheet as liborcus reads it; a cell that is not text
/// is read as "<type>:value", so a number or a formula shows.
inline Cells Ods(const QString& path)
{
    orcus::spreadsheet::document document({1048576, 16384});
    orcus::spreadsheet::import_factory factory(document);
    orcus::orcus_ods reader(&factory);
    reader.read_file(QFile::encodeName(path).toStdString());
    std::ostringstream dump;
    document.dump_check(dump);
    // Lines are "<sheet>/<row>/<column>:<type>:<value>", strings in quotes.
    Cells rows;
    const QStringList lines = QString::fromStdString(dump.str()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList place = line.section(QLatin1Char(':'), 0, 0).split(QLatin1Char('/'));
        if (place.size() < 3)
            continue;
        const QString type = line.section(QLatin1Char(':'), 1, 1);
        QString value = line.section(QLatin1Char(':'), 2);
        if (type == u"string" && value.size() >= 2)
            value = unescaped(value.mid(1, value.size() - 2));
        else
            value = type + QLatin1Char(':') + value;
        const int row = place.at(place.size() - 2).toInt();
        const int column = place.last().toInt();
        while (rows.size() <= row)
            rows.append(QStringList());
        while (rows[row].size() <= column)
            rows[row].append(QString());
        rows[row][column] = value;
    }
    return rows;
}

} // namespace ReadBack
