#include "Rows.h"

#include "core/Cp1252.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

// Splits already decoded text (the byte-order-mark case) into trimmed rows.
QStringList splitText(QStringView text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text = text.left(nul);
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

    // Returns false once a NUL ended the text.
    bool feed(const char* data, qsizetype size)
    {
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
                return false;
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
        if (!m_pending.isEmpty())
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
        // Bytes up to 0x20 are exactly the characters up to U+0020 here.
        qsizetype b = 0;
        qsizetype e = size;
        while (b < e && static_cast<unsigned char>(data[b]) <= 0x20)
            ++b;
        while (e > b && static_cast<unsigned char>(data[e - 1]) <= 0x20)
            --e;
        m_rows.append(Cp1252::Decode(data + b, e - b));
    }

    QStringList& m_rows;
    QByteArray m_pending;
    bool m_skipLf = false;
};

std::optional<QStringList> loadAnsi(QFile& file, QByteArray head, QString* error)
{
    QStringList rows;
    AnsiLineReader reader(rows);
    constexpr qint64 chunkSize = 1024 * 1024;
    QByteArray chunk = std::move(head);
    bool going = true;
    for (;;) {
        if (!chunk.isEmpty())
            going = reader.feed(chunk.constData(), chunk.size());
        if (!going || file.atEnd())
            break;
        chunk.resize(chunkSize);
        const qint64 got = file.read(chunk.data(), chunkSize);
        if (got < 0) {
            setError(error, file.errorString());
            return std::nullopt;
        }
        chunk.resize(got);
        if (got == 0)
            break;
    }
    if (going)
        reader.finish();
    return rows;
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return std::nullopt;
    }
    QByteArray head = file.read(3);
    if (head.size() < 3 && file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return std::nullopt;
    }
    std::optional<QStringConverter::Encoding> encoding;
    qsizetype skip = 0;
    if (head.startsWith("\xEF\xBB\xBF")) {
        encoding = QStringConverter::Utf8;
        skip = 3;
    } else if (head.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (head.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        skip = 2;
    }
    if (!encoding)
        return loadAnsi(file, std::move(head), error);

    QByteArray bytes = head.mid(skip) + file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return std::nullopt;
    }
    QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return splitText(text);
}

bool SaveRows(const QString& path, const QStringList& rows, QString* error)
{
    if (!checkPathLength(path, error))
        return false;
    const QFileInfo info(path);
    if (info.exists() && (!info.isFile() || !info.isWritable())) {
        setError(error, QStringLiteral("il file non è scrivibile"));
        return false;
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return false;
    }
    constexpr qsizetype flushAt = 1024 * 1024;
    QByteArray buffer;
    buffer.reserve(flushAt + 4096);
    auto writeOut = [&]() {
        if (file.write(buffer) != buffer.size())
            return false;
        buffer.resize(0);
        return true;
    };
    for (const QString& row : rows) {
        Cp1252::EncodeAppend(row, buffer);
        buffer.append("\r\n", 2);
        if (buffer.size() >= flushAt && !writeOut())
            break;
    }
    // On Qt 6.4 commit() can report success after a failed buffered write,
    // so every write and the flush are checked before committing.
    const bool written = file.error() == QFileDevice::NoError && writeOut() && file.flush();
    if (!written) {
        setError(error, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

bool CreateEmptyFile(const QString& path, QString* error)
{
    return SaveRows(path, {}, error);
}

bool CreateNewEmptyFile(const QString& path, QString* error)
{
    if (!checkPathLength(path, error))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        setError(error, file.errorString());
        return false;
    }
    file.close();
    return true;
}

} // namespace Rows
