#include "Csv.h"

#include "core/exchange/Utf8Bytes.h"
#include "core/files/Cp1252.h"
#include "core/files/FileStore.h"

#include <vector>

namespace {

constexpr qsizetype ChunkBytes = 1 << 20;
// Excel shows eleven digits of a number in a cell of its usual width.
constexpr int MostDigitsShown = 11;

template <class Char> int unit(Char c)
{
    if constexpr (std::is_same_v<Char, QChar>)
        return c.unicode();
    else
        return static_cast<unsigned char>(c);
}

template <class View> bool numberLike(View field)
{
    if (field.isEmpty())
        return false;
    int digits = 0;
    bool separated = false;
    for (const auto c : field) {
        const int u = unit(c);
        if (u >= '0' && u <= '9')
            ++digits;
        else if (u == '.' || u == ',' || u == '/' || u == '-' || u == ':')
            separated = true;
        else
            return false;
    }
    if (digits == 0)
        return false;
    return separated || (unit(field.front()) == '0' && field.size() > 1) || digits > MostDigitsShown;
}

template <class View> bool needsGuard(View field)
{
    if (field.isEmpty())
        return false;
    switch (unit(field.front())) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return numberLike(field);
    }
}

template <class View> bool needsQuotes(View field)
{
    for (const auto c : field) {
        const int u = unit(c);
        if (u == ';' || u == '"' || u == '\r' || u == '\n')
            return true;
    }
    return false;
}

// Lines gathered into chunks and handed to the file layer.
class Output {
public:
    Output(const FileStore::Sink& sink, Csv::Encoding encoding) : m_sink(sink), m_encoding(encoding)
    {
        m_chunk.reserve(ChunkBytes + 4096);
        if (encoding == Csv::Encoding::Utf8WithMark)
            m_chunk.append("\xEF\xBB\xBF");
    }

    // Windows-1252 bytes of text the writer already knows to be clean.
    void appendBytes(QByteArrayView bytes)
    {
        if (m_encoding == Csv::Encoding::Windows1252) {
            m_chunk.append(bytes);
            return;
        }
        Utf8Bytes::AppendCp1252(bytes, m_chunk);
    }

    void appendText(QStringView text)
    {
        if (m_encoding == Csv::Encoding::Windows1252)
            Cp1252::EncodeAppend(text, m_chunk);
        else
            m_chunk.append(text.toUtf8());
    }

    template <class View> void appendField(View field)
    {
        const bool quoted = needsQuotes(field);
        if (quoted)
            m_chunk.append('"');
        if (needsGuard(field))
            m_chunk.append('\'');
        if (!quoted) {
            append(field);
        } else {
            qsizetype from = 0;
            for (qsizetype i = 0; i < field.size(); ++i) {
                if (unit(field[i]) == '"') {
                    append(field.sliced(from, i + 1 - from));
                    m_chunk.append('"');
                    from = i + 1;
                }
            }
            append(field.sliced(from));
            m_chunk.append('"');
        }
    }

    void separator() { m_chunk.append(';'); }
    bool endLine()
    {
        m_chunk.append("\r\n", 2);
        if (m_chunk.size() < ChunkBytes)
            return true;
        return flush();
    }

    bool flush()
    {
        if (m_chunk.isEmpty())
            return true;
        const bool written = m_sink(m_chunk.constData(), m_chunk.size());
        m_chunk.clear();
        return written;
    }

private:
    void append(QByteArrayView bytes) { appendBytes(bytes); }
    void append(QStringView text) { appendText(text); }

    const FileStore::Sink& m_sink;
    Csv::Encoding m_encoding;
    QByteArray m_chunk;
};

} // namespace

namespace Csv {

bool IsNumberLike(QStringView field)
{
    return numberLike(field);
}

bool NeedsGuard(QStringView field)
{
    return needsGuard(field);
}

QString Guard(QStringView field)
{
    return needsGuard(field) ? QLatin1Char('\'') + field.toString() : field.toString();
}

QString Unguard(QStringView field)
{
    if (field.size() > 1 && field.front() == QLatin1Char('\'') && needsGuard(field.sliced(1)))
        return field.sliced(1).toString();
    return field.toString();
}

bool Write(const ExportTable& table, const QString& path, Encoding encoding, QString* error)
{
    const qsizetype columns = table.columns.size();
    return FileStore::ReplaceChosen(
        path,
        [&](const FileStore::Sink& sink) {
            Output out(sink, encoding);
            for (qsizetype i = 0; i < columns; ++i) {
                if (i > 0)
                    out.separator();
                out.appendField(QStringView(ExportTables::Cell(table.columns.at(i))));
            }
            out.endLine();
            std::vector<QByteArrayView> bytes(static_cast<size_t>(columns));
            std::vector<QString> cells(static_cast<size_t>(columns));
            for (qsizetype row = 0; row < table.rowCount; ++row) {
                const bool clean = table.bytesOf && table.bytesOf(row, bytes.data());
                if (!clean)
                    table.cellsOf(row, cells.data());
                for (qsizetype i = 0; i < columns; ++i) {
                    if (i > 0)
                        out.separator();
                    if (clean)
                        out.appendField(bytes[size_t(i)]);
                    else
                        out.appendField(QStringView(cells[size_t(i)]));
                }
                if (!out.endLine())
                    return false;
            }
            return out.flush();
        },
        error);
}

} // namespace Csv
