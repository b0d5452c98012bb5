/*
 * Unpacks the parts of an in-memory zip piece by piece, under limits that hold for the whole
 * archive. open compares the claimed number of files with the limit before libzip sees the bytes,
 * and must succeed before a part is read. Every part goes through read, which counts the unpacked
 * bytes; readAll gathers its pieces, and streamXml feeds them to an XML reader that picks up where
 * the piece before left it. A callback's false travels back up as the result, with the failure
 * left as the callback set it.
 */
#include "ZipParts.h"

#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr qsizetype PieceBytes = 64 * 1024;
constexpr quint32 EndRecord = 0x06054b50;
constexpr quint32 Zip64EndRecord = 0x06064b50;
constexpr quint32 Zip64Locator = 0x07064b50;
constexpr qsizetype EndRecordSize = 22;
// The end record is followed by a comment of at most 65,535 bytes, so it starts within the last
// 65,557 bytes of the zip.
constexpr qsizetype LongestComment = 0xFFFF;

// Bytes 34 12 (hex) give 0x1234. The cast to unsigned keeps a byte of 0x80 or more from spreading
// its sign over the higher bits. The caller sees to it that at + size stays within bytes.
quint64 little(const QByteArray& bytes, qsizetype at, int size)
{
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

using Cause = SheetReadFailure::Cause;

// Returns false in every case, so a caller can set the cause and leave in one statement.
bool fail(SheetReadFailure* failure, Cause cause, qint64 limit = 0)
{
    if (failure)
        *failure = SheetReadFailure::Of(cause, limit);
    return false;
}

} // namespace

// Keeps a reference to the bytes, and libzip reads from them in place, so the array must outlive
// this object unchanged. The limits are copied.
ZipParts::ZipParts(const QByteArray& bytes, const ReadLimits& limits) : m_bytes(bytes), m_limits(limits) {}

// Once opened, the archive owns the source and discarding it frees both; the source is freed by
// itself only if opening failed after it was made.
ZipParts::~ZipParts()
{
    if (m_zip)
        zip_discard(m_zip);
    else if (m_source)
        zip_source_free(m_source);
}

qint64 ZipParts::ClaimedEntries(const QByteArray& bytes)
{
    const qsizetype lowest = std::max<qsizetype>(0, bytes.size() - EndRecordSize - LongestComment);
    // Searches from the end, so the record nearest to it wins. Fewer than 22 bytes make the start
    // negative and the loop does not run.
    for (qsizetype at = bytes.size() - EndRecordSize; at >= lowest; --at) {
        if (little(bytes, at, 4) != EndRecord)
            continue;
        const quint64 entries = little(bytes, at + 10, 2);
        // 0xFFFF sends the reader to the ZIP64 record only if that record's locator stands in the
        // 20 bytes just before; otherwise the count really is 65,535.
        if (entries != 0xFFFF || at < 20 || little(bytes, at - 20, 4) != Zip64Locator)
            return qint64(entries);
        // The count too large for the end record is in the ZIP64 one.
        const quint64 record = little(bytes, at - 20 + 8, 8);
        if (record > quint64(bytes.size() - 56) || little(bytes, qsizetype(record), 4) != Zip64EndRecord)
            return -1;
        // Capped at 2^62 so that a huge claim stays positive as a qint64 and fails the limit,
        // instead of turning into a negative "no record".
        return qint64(std::min<quint64>(little(bytes, qsizetype(record) + 32, 8), quint64(1) << 62));
    }
    return -1;
}

bool ZipParts::open(SheetReadFailure* failure)
{
    const qint64 entries = ClaimedEntries(m_bytes);
    if (entries < 0)
        return fail(failure, Cause::Damaged);
    if (entries > m_limits.zipEntries)
        return fail(failure, Cause::TooManyFiles, m_limits.zipEntries);
    zip_error_t opened;
    zip_error_init(&opened);
    // The 0 tells libzip not to free the buffer, which belongs to the caller.
    m_source = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &opened);
    if (m_source)
        m_zip = zip_open_from_source(m_source, ZIP_CHECKCONS | ZIP_RDONLY, &opened);
    zip_error_fini(&opened);
    if (!m_zip)
        return fail(failure, Cause::Damaged);
    return true;
}

bool ZipParts::has(const QString& name) const
{
    return m_zip && zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

bool ZipParts::read(const QString& name, const std::function<bool(QByteArrayView)>& consume,
                    SheetReadFailure* failure)
{
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return fail(failure, Cause::Damaged);
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file)
        return fail(failure, Cause::Damaged);
    std::vector<char> piece(PieceBytes);
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(file, piece.data(), piece.size());
        if (got < 0) {
            ok = fail(failure, Cause::Damaged);
            break;
        }
        if (got == 0)
            break;
        // Runs on over all the parts read through this object, and a part read twice counts twice.
        // It is checked before consume, so the piece that passes the limit is not handed on;
        // earlier pieces already were.
        m_unpacked += got;
        if (m_unpacked > m_limits.unpackedBytes) {
            ok = fail(failure, Cause::TooLargeUnpacked, m_limits.unpackedBytes);
            break;
        }
        if (!consume(QByteArrayView(piece.data(), qsizetype(got)))) {
            ok = false;
            break;
        }
    }
    zip_fclose(file);
    return ok;
}

bool ZipParts::readAll(const QString& name, qint64 maxBytes, QByteArray* out, SheetReadFailure* failure)
{
    out->clear();
    return read(
        name,
        [&](QByteArrayView piece) {
            // Exactly maxBytes is accepted. Past it the part counts as Damaged, and out still
            // holds the pieces gathered before.
            if (out->size() + piece.size() > maxBytes)
                return fail(failure, Cause::Damaged);
            out->append(piece);
            return true;
        },
        failure);
}

bool ZipParts::streamXml(const QString& name, const std::function<bool(QXmlStreamReader&)>& onToken,
                         SheetReadFailure* failure)
{
    QXmlStreamReader xml;
    bool ended = false;
    // Runs the reader over what it has; true to go on with more bytes.
    const auto drain = [&]() {
        while (!ended) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                // Running out of bytes is no damage yet: the reader resumes at the same place once
                // addData brings the next piece.
                if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                    return true;
                return fail(failure, Cause::Damaged);
            }
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
                return fail(failure, Cause::Damaged);
            if (!onToken(xml))
                return false;
            // After the document's end drain returns at once, so trailing bytes are still unpacked
            // and counted but not parsed.
            ended = token == QXmlStreamReader::EndDocument;
        }
        return true;
    };
    const bool read = this->read(
        name,
        [&](QByteArrayView piece) {
            // Copied, because read reuses its buffer for the next piece.
            xml.addData(piece.toByteArray());
            return drain();
        },
        failure);
    if (!read)
        return false;
    // The part ran out before its document ended, or was empty.
    if (!ended)
        return fail(failure, Cause::Damaged);
    return true;
}
