#include "Rows.h"

#include "core/Cp1252.h"
#include "core/FileStore.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <cstring>

namespace {

QString& programFolderOverride()
{
    static QString folder;
    return folder;
}

bool isBlank(char16_t c)
{
    return c <= 0x20;
}

// The position of the next byte that may end a line (CR, LF or NUL, all
// below 0x0E), looking at eight bytes at a time.
qsizetype nextLineControl(const char* data, qsizetype i, qsizetype size)
{
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        if (((word - 0x0E0E0E0E0E0E0E0EULL) & ~word & 0x8080808080808080ULL) != 0)
            break;
    }
    for (; i < size; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n' || c == '\0')
            return i;
    }
    return size;
}

QString pathTooLong()
{
    return QStringLiteral("il percorso del file supera i %1 caratteri").arg(Rows::MaxPathLength);
}

bool checkPathLength(const QString& path, QString* error)
{
    if (path.size() <= Rows::MaxPathLength)
        return true;
    if (error)
        *error = pathTooLong();
    return false;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString textAfterNul()
{
    return QStringLiteral("il file contiene altro testo dopo un carattere nullo");
}

// Only zero bytes may follow a NUL: files padded with them after a crash
// are fine, but rows after a NUL would vanish on the next save.
bool onlyNuls(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() != 0)
            return false;
    }
    return true;
}

bool onlyNuls(const char* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] != 0)
            return false;
    }
    return true;
}

// Splits already decoded text (the byte-order-mark case) into trimmed rows.
std::optional<QStringList> splitText(QStringView text, QString* error)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) {
        if (!onlyNuls(text.mid(nul))) {
            setError(error, textAfterNul());
            return std::nullopt;
        }
        text = text.left(nul);
    }
    QStringList rows;
    qsizetype start = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n') {
            rows.append(Rows::Trim(text.mid(start, i - start)));
            i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n)
        rows.append(Rows::Trim(text.mid(start)));
    return rows;
}

// Streams a Windows-1252 file line by line, so memory holds the rows and one
// chunk, never the whole file twice.
class AnsiLineReader {
public:
    explicit AnsiLineReader(QStringList& rows) : m_rows(rows) {}

    // After a NUL only NULs may follow; false once anything else did.
    bool feed(const char* data, qsizetype size)
    {
        if (m_ended)
            return onlyNuls(data, size);
        qsizetype i = 0;
        if (m_skipLf && size > 0) {
            m_skipLf = false;
            if (data[0] == '\n')
                i = 1;
        }
        qsizetype start = i;
        for (; (i = nextLineControl(data, i, size)) < size; ++i) {
            const char c = data[i];
            if (c == '\0') {
                if (i > start || !m_pending.isEmpty())
                    endLine(data + start, i - start);
                m_ended = true;
                return onlyNuls(data + i, size - i);
            }
            endLine(data + start, i - start);
            if (c == '\r') {
                if (i + 1 == size)
                    m_skipLf = true; // the LF may open the next chunk
                else if (data[i + 1] == '\n')
                    ++i;
            }
            start = i + 1;
        }
        if (start < size)
            m_pending.append(data + start, size - start);
        return true;
    }

    // A last line without a line end is still a row.
    void finish()
    {
        if (!m_ended && !m_pending.isEmpty())
            endLine(nullptr, 0);
    }

private:
    void endLine(const char* data, qsizetype size)
    {
        if (m_pending.isEmpty()) {
            addRow(data, size);
            return;
        }
        m_pending.append(data, size);
        addRow(m_pending.constData(), m_pending.size());
        m_pending.clear();
    }

    void addRow(const char* data, qsizetype size)
    {
        const QByteArrayView row = Rows::TrimLine(QByteArrayView(data, size));
        m_rows.append(Cp1252::Decode(row.data(), row.size()));
    }

    QStringList& m_rows;
    QByteArray m_pending;
    bool m_skipLf = false;
    bool m_ended = false; // a NUL ended the text
};

std::optional<QStringList> loadAnsi(FileStore::Reader& file, QByteArray head, QString* error)
{
    QStringList rows;
    AnsiLineReader reader(rows);
    constexpr qint64 chunkSize = 1024 * 1024;
    QByteArray chunk = std::move(head);
    for (;;) {
        if (!chunk.isEmpty() && !reader.feed(chunk.constData(), chunk.size())) {
            setError(error, textAfterNul());
            return std::nullopt;
        }
        chunk.resize(chunkSize);
        const qint64 got = file.read(chunk.data(), chunkSize, error);
        if (got < 0)
            return std::nullopt;
        chunk.resize(got);
        if (got == 0)
            break;
    }
    reader.finish();
    return rows;
}

// Reads up to n bytes, fewer only at the end of the file.
std::optional<QByteArray> readHead(FileStore::Reader& file, qsizetype n, QString* error)
{
    QByteArray head(n, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < n) {
        const qint64 got = file.read(head.data() + filled, n - filled, error);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    head.resize(filled);
    return head;
}

std::optional<QByteArray> readRest(FileStore::Reader& file, QByteArray bytes, QString* error)
{
    constexpr qint64 chunkSize = 1024 * 1024;
    bytes.reserve(file.size());
    for (;;) {
        const qsizetype filled = bytes.size();
        bytes.resize(filled + chunkSize);
        const qint64 got = file.read(bytes.data() + filled, chunkSize, error);
        if (got < 0)
            return std::nullopt;
        bytes.resize(filled + got);
        if (got == 0)
            return bytes;
    }
}

// A file that begins with these bytes is read as UTF-8 or UTF-16.
bool startsLikeMark(const QByteArray& bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

} // namespace

namespace Rows {

QString Trim(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isBlank(text[b].unicode()))
        ++b;
    while (e > b && isBlank(text[e - 1].unicode()))
        --e;
    return text.mid(b, e - b).toString();
}

QString Fit(QStringView text, int width)
{
    QString fitted = Trim(text);
    // A CR, LF or NUL pasted into a field would split the row or end the
    // file on the next load; every control character becomes a space, one
    // for one, so the widths stay exact. Trimmed again, so a control
    // character above U+0020 at an end cannot leave a leading blank that a
    // load would take off, shifting the fields.
    bool replaced = false;
    for (QChar& c : fitted) {
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
            replaced = true;
        }
    }
    if (replaced)
        fitted = Trim(fitted);
    if (fitted.size() > width)
        fitted.truncate(width);
    else
        fitted.append(QString(width - fitted.size(), QLatin1Char(' ')));
    return fitted;
}

QString MakeSeatRow(const QString& seat)
{
    return Fit(seat, SeatWidth);
}

QString MakeBookingRow(const QString& seat, const QString& person, const QString& phone)
{
    QString row = Fit(seat, SeatWidth);
    row.reserve(BookingRowWidth);
    // Judged after fitting: a person made only of control characters is no
    // person once they have become spaces.
    const QString fittedPerson = Fit(person, PersonWidth);
    if (Trim(fittedPerson).isEmpty()) {
        row.append(QString(BookingRowWidth - SeatWidth, QLatin1Char(' ')));
        return row;
    }
    row += QStringLiteral("  ") + fittedPerson + QStringLiteral("  Tel. ") + Fit(phone, PhoneWidth);
    return row;
}

BookingFields SplitBookingRow(QStringView row)
{
    const QString padded = row.toString() + QString(120, QLatin1Char(' '));
    const QStringView view(padded);
    return {Trim(view.mid(0, SeatWidth)), Trim(view.mid(52, PersonWidth)), Trim(view.mid(89, PhoneWidth))};
}

bool IsBooked(QStringView row)
{
    if (row.size() <= 52)
        return false;
    const QStringView person = row.mid(52, PersonWidth);
    for (QChar c : person) {
        if (!isBlank(c.unicode()))
            return true;
    }
    return false;
}

QString ProgramFolder()
{
    QString folder = programFolderOverride();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void SetProgramFolderForTesting(const QString& folder)
{
    programFolderOverride() = folder;
}

std::optional<QStringList> LoadRows(const QString& path, QString* error)
{
    FileStore::Reader file;
    if (!file.open(path, error))
        return std::nullopt;
    std::optional<QByteArray> head = readHead(file, 3, error);
    if (!head)
        return std::nullopt;
    std::optional<QStringConverter::Encoding> encoding;
    qsizetype skip = 0;
    if (head->startsWith("\xEF\xBB\xBF")) {
        encoding = QStringConverter::Utf8;
        skip = 3;
    } else if (head->startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (head->startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        skip = 2;
    }
    if (!encoding)
        return loadAnsi(file, std::move(*head), error);

    const std::optional<QByteArray> bytes = readRest(file, head->mid(skip), error);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(*bytes);
    return splitText(text, error);
}

bool SaveRows(const QString& path, const QStringList& rows, QString* error)
{
    if (!checkPathLength(path, error))
        return false;
    return FileStore::Replace(
        path,
        [&rows](const FileStore::Sink& sink) {
            constexpr qsizetype flushAt = 1024 * 1024;
            QByteArray buffer;
            buffer.reserve(flushAt + 4096);
            bool first = true;
            for (const QString& row : rows) {
                Cp1252::EncodeAppend(row, buffer);
                // The loader would take the row's first bytes for a byte-order
                // mark; a space keeps the file Windows-1252 and is trimmed on load.
                if (first && startsLikeMark(buffer))
                    buffer.prepend(' ');
                first = false;
                buffer.append("\r\n", 2);
                if (buffer.size() >= flushAt) {
                    if (!sink(buffer.constData(), buffer.size()))
                        return false;
                    buffer.resize(0);
                }
            }
            return sink(buffer.constData(), buffer.size());
        },
        error);
}

bool CreateEmptyFile(const QString& path, QString* error)
{
    return SaveRows(path, {}, error);
}

bool CreateNewEmptyFile(const QString& path, QString* error)
{
    if (!checkPathLength(path, error))
        return false;
    return FileStore::CreateNew(path, error);
}

} // namespace Rows
