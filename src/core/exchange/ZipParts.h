#pragma once

#include "core/exchange/SheetTable.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QXmlStreamReader;
struct zip;
struct zip_source;

/// The parts of a zip held in memory (an XLSX or ODS file), read with
/// libzip within the limits: the number of files is checked before libzip
/// reads the directory, and every byte unpacked is counted as it comes
/// out, whatever sizes the archive claims, so a zip bomb stops at the limit.
class ZipParts {
public:
    ZipParts(const QByteArray& bytes, const ReadLimits& limits);
    ~ZipParts();
    ZipParts(const ZipParts&) = delete;
    ZipParts& operator=(const ZipParts&) = delete;

    /// False with the cause when the bytes are no zip libzip can read.
    bool open(SheetReadFailure* failure);
    /// Whether a part of that name (letter case ignored) is there.
    bool has(const QString& name) const;
    /// Hands the part's bytes to consume a piece at a time; false with the
    /// cause when the part is missing, broken, or passes the limit (or when
    /// consume says false, leaving failure as consume set it).
    bool read(const QString& name, const std::function<bool(QByteArrayView)>& consume,
              SheetReadFailure* failure);
    /// A small part whole (relations, the workbook), at most maxBytes.
    bool readAll(const QString& name, qint64 maxBytes, QByteArray* out, SheetReadFailure* failure);
    /// Streams a part through an XML reader: onToken sees every token and
    /// returns false to stop. A DTD, which no spreadsheet has and which
    /// could declare entities that swell, is refused.
    bool streamXml(const QString& name, const std::function<bool(QXmlStreamReader&)>& onToken,
                   SheetReadFailure* failure);

    /// The count of files the zip's end record claims, read before libzip
    /// sees the directory; -1 when there is no end record.
    static qint64 ClaimedEntries(const QByteArray& bytes);

private:
    const QByteArray& m_bytes;
    ReadLimits m_limits;
    zip_source* m_source = nullptr;
    zip* m_zip = nullptr;
    qint64 m_unpacked = 0;
};
