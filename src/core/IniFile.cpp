/*
 * Reads and changes single values of an INI file, leaving the other lines byte for byte as they
 * were. Each call reads the file again, splits it into lines that keep their own line ends, and
 * looks for the section and then the key inside it. setValue edits that list in memory, joins it
 * and replaces the whole file. Names are decoded from Windows-1252 and compared without regard to
 * case.
 */
#include "IniFile.h"

#include "core/Cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <optional>

namespace {

// One line of the file as it is on disk: its text and its own line end.
struct Line {
    QByteArray text;
    QByteArray end;
};

// Text and end together hold every byte, so joinLines gives back the same file. "a\r\nb" becomes
// {"a", CR LF} and {"b", no end}; an empty end can occur only on the last line.
QList<Line> splitLines(const QByteArray& bytes)
{
    QList<Line> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        // CR LF counts as one end of two bytes; a lone CR or LF is an end by itself. Without this,
        // CR LF would yield an extra blank line.
        const qsizetype endSize = (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
        lines.append({bytes.mid(start, i - start), bytes.mid(i, endSize)});
        i += endSize - 1;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.append({bytes.mid(start), QByteArray()});
    return lines;
}

bool sameName(const QByteArray& a, const QString& b)
{
    return Cp1252::Decode(a.trimmed()).compare(b, Qt::CaseInsensitive) == 0;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<QByteArray> sectionName(const QByteArray& text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith('[') || !trimmed.endsWith(']'))
        return std::nullopt;
    return trimmed.mid(1, trimmed.size() - 2);
}

bool isComment(const QByteArray& text)
{
    const QByteArray trimmed = text.trimmed();
    return trimmed.startsWith(';') || trimmed.startsWith('#');
}

// Where a section's lines are: the header's index and one past its last line.
struct SectionSpan {
    qsizetype header = -1;
    qsizetype end = -1;
};

// The first header with a matching name wins, and its span stops at the next header of any name. A
// later section of the same name is not searched. Both fields stay -1 when nothing matches.
SectionSpan findSection(const QList<Line>& lines, const QString& section)
{
    SectionSpan span;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<QByteArray> name = sectionName(lines[i].text);
        if (!name)
            continue;
        if (span.header >= 0)
            return {span.header, i};
        if (sameName(*name, section))
            span.header = i;
    }
    if (span.header >= 0)
        span.end = lines.size();
    return span;
}

qsizetype findKey(const QList<Line>& lines, SectionSpan span, const QString& key)
{
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        const QByteArray& text = lines[i].text;
        const qsizetype equals = text.indexOf('=');
        // The '=' must not be the first character, so a line without a name is no entry. Only the
        // first '=' divides the line, which lets a value contain more of them.
        if (equals > 0 && !isComment(text) && sameName(text.left(equals), key))
            return i;
    }
    return -1;
}

std::optional<QByteArray> readAll(const QString& path, QString* error)
{
    QFile file(path);
    // A missing file reads as empty, not as a failure, so setValue can create it.
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

// New lines follow the first line end found in the file; an empty file or one unended line falls
// back to CR LF.
QByteArray lineEndOf(const QList<Line>& lines)
{
    for (const Line& line : lines) {
        if (!line.end.isEmpty())
            return line.end;
    }
    return QByteArrayLiteral("\r\n");
}

} // namespace

namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Replaces the file only once every byte was written and flushed.
bool saveAll(const QString& path, const QByteArray& bytes, QString* error)
{
    const QFileInfo info(path);
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        return fail(error, QStringLiteral("il file non è scrivibile"));
    QSaveFile file(path);
    // Without the fallback, open() fails where no temporary file can be made, rather than writing
    // over the old file directly.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(error, reason);
    }
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

QByteArray joinLines(const QList<Line>& lines)
{
    QByteArray bytes;
    for (const Line& line : lines)
        bytes += line.text + line.end;
    return bytes;
}

// Adds "key=value" after the last non-blank line of the section, so blank
// lines that part it from the next section stay where they are.
void insertEntry(QList<Line>& lines, SectionSpan span, const QByteArray& entry, const QByteArray& eol)
{
    // For "[A]", "x=1", "", "[B]" the span is 0 to 3; the blank line moves the place from 3 to 2,
    // right after "x=1". It never goes above the line after the header.
    qsizetype at = span.end;
    while (at > span.header + 1 && lines[at - 1].text.trimmed().isEmpty())
        --at;
    // An unended last line must be closed first, or the new entry would run on from its text.
    if (lines[at - 1].end.isEmpty())
        lines[at - 1].end = eol;
    // A lone CR before a blank line ended by a lone LF would read back as
    // one CR LF, swallowing that line.
    const bool wouldMerge =
        eol == "\r" && at < lines.size() && lines[at].text.isEmpty() && lines[at].end == "\n";
    lines.insert(at, {entry, wouldMerge ? QByteArrayLiteral("\r\n") : eol});
}

} // namespace

// An empty string stands for an unreadable file, a missing section, a missing key and an empty
// value alike.
QString IniFile::value(const QString& section, const QString& key) const
{
    const std::optional<QByteArray> bytes = readAll(m_path, nullptr);
    if (!bytes)
        return QString();
    const QList<Line> lines = splitLines(*bytes);
    const SectionSpan span = findSection(lines, section);
    if (span.header < 0)
        return QString();
    const qsizetype at = findKey(lines, span, key);
    if (at < 0)
        return QString();
    const QByteArray& text = lines[at].text;
    return Cp1252::Decode(text.mid(text.indexOf('=') + 1).trimmed());
}

bool IniFile::setValue(const QString& section, const QString& key, const QString& value, QString* error) const
{
    const std::optional<QByteArray> bytes = readAll(m_path, error);
    // Stopping here matters: going on after a failed read would replace the file with this one
    // entry.
    if (!bytes)
        return false;
    QList<Line> lines = splitLines(*bytes);
    const QByteArray eol = lineEndOf(lines);
    const QByteArray encodedValue = Cp1252::Encode(value);
    const SectionSpan span = findSection(lines, section);
    if (span.header < 0) {
        if (!lines.isEmpty() && lines.last().end.isEmpty())
            lines.last().end = eol;
        lines.append({'[' + Cp1252::Encode(section) + ']', eol});
        lines.append({Cp1252::Encode(key) + '=' + encodedValue, eol});
    } else if (const qsizetype at = findKey(lines, span, key); at >= 0) {
        QByteArray& text = lines[at].text;
        // Keeps the key's spelling and spacing up to the '=', and the line's own end. "Key = old"
        // set to "new" becomes "Key =new".
        text = text.left(text.indexOf('=') + 1) + encodedValue;
    } else {
        insertEntry(lines, span, Cp1252::Encode(key) + '=' + encodedValue, eol);
    }
    return saveAll(m_path, joinLines(lines), error);
}
