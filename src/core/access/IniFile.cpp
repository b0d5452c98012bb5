#include "IniFile.h"

#include "core/files/Cp1252.h"
#include "core/files/FileStore.h"
#include "core/files/LineEnds.h"
#include "core/files/Text.h"

#include <QList>

#include <optional>

namespace {

// One line of the file as it is on disk: its text is [begin, textEnd), its
// own line end [textEnd, end). Positions only, so a file of a million empty
// lines costs no million copies.
struct Line {
    qsizetype begin;
    qsizetype textEnd;
    qsizetype end;
};

QList<Line> splitLines(QByteArrayView bytes)
{
    QList<Line> lines;
    LineEnds::Split(bytes.data(), bytes.size(), [&lines](qsizetype begin, qsizetype textEnd, qsizetype end) {
        lines.append({begin, textEnd, end});
    });
    return lines;
}

QByteArrayView textOf(QByteArrayView bytes, const Line& line)
{
    return bytes.sliced(line.begin, line.textEnd - line.begin);
}

bool sameName(QByteArrayView a, const QString& b)
{
    return Cp1252::Decode(Text::TrimBytes(a).toByteArray()).compare(b, Qt::CaseInsensitive) == 0;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<QByteArrayView> sectionName(QByteArrayView text)
{
    const QByteArrayView trimmed = Text::TrimBytes(text);
    if (trimmed.size() < 2 || !trimmed.startsWith('[') || !trimmed.endsWith(']'))
        return std::nullopt;
    return trimmed.sliced(1, trimmed.size() - 2);
}

bool isComment(QByteArrayView text)
{
    const QByteArrayView trimmed = Text::TrimBytes(text);
    return trimmed.startsWith(';') || trimmed.startsWith('#');
}

// Where a section's lines are: the header's index and one past its last line.
struct SectionSpan {
    qsizetype header = -1;
    qsizetype end = -1;
};

SectionSpan findSection(QByteArrayView bytes, const QList<Line>& lines, const QString& section)
{
    SectionSpan span;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<QByteArrayView> name = sectionName(textOf(bytes, lines[i]));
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

qsizetype findKey(QByteArrayView bytes, const QList<Line>& lines, SectionSpan span, const QString& key)
{
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        const QByteArrayView text = textOf(bytes, lines[i]);
        const qsizetype equals = text.indexOf('=');
        if (equals > 0 && !isComment(text) && sameName(text.first(equals), key))
            return i;
    }
    return -1;
}

// A store is a few lines; anything far larger is no store of ours.
constexpr qint64 MaxSize = 1024 * 1024;

std::optional<QByteArray> readAll(const QString& path, FileStore::ReadFailure* failure)
{
    if (!FileStore::Exists(path))
        return QByteArray();
    return FileStore::ReadAll(path, MaxSize, failure);
}

QByteArray lineEndOf(QByteArrayView bytes, const QList<Line>& lines)
{
    for (const Line& line : lines) {
        if (line.end > line.textEnd)
            return bytes.sliced(line.textEnd, line.end - line.textEnd).toByteArray();
    }
    return QByteArrayLiteral("\r\n");
}

// The new content: the old bytes with one piece replaced, every other byte
// as it was.
QByteArray spliced(const QByteArray& bytes, qsizetype at, qsizetype removed, const QByteArray& inserted)
{
    QByteArray result;
    result.reserve(bytes.size() - removed + inserted.size());
    result.append(QByteArrayView(bytes).first(at));
    result.append(inserted);
    result.append(QByteArrayView(bytes).sliced(at + removed));
    return result;
}

// Adds "key=value" after the last non-blank line of the section, so blank
// lines that part it from the next section stay where they are.
QByteArray insertEntry(const QByteArray& bytes, const QList<Line>& lines, SectionSpan span,
                       const QByteArray& entry, const QByteArray& eol)
{
    qsizetype at = span.end;
    while (at > span.header + 1 && Text::TrimBytes(textOf(bytes, lines[at - 1])).isEmpty())
        --at;
    const Line& before = lines[at - 1];
    if (before.end == before.textEnd) // the last line of the file had no line end
        return spliced(bytes, before.end, 0, eol + entry + eol);
    // A lone CR before a line that starts with a lone LF would read back as
    // one CR LF, swallowing that line.
    const bool wouldMerge = eol == "\r" && before.end < bytes.size() && bytes[before.end] == '\n';
    return spliced(bytes, before.end, 0, entry + (wouldMerge ? QByteArrayLiteral("\r\n") : eol));
}

QByteArray appendSection(const QByteArray& bytes, const QList<Line>& lines, const QByteArray& header,
                         const QByteArray& entry, const QByteArray& eol)
{
    QByteArray result = bytes;
    if (!lines.isEmpty() && lines.last().end == lines.last().textEnd)
        result += eol;
    result += header + eol + entry + eol;
    return result;
}

} // namespace

std::optional<QString> IniFile::read(const QString& section, const QString& key,
                                     FileStore::ReadFailure* failure) const
{
    const std::optional<QByteArray> bytes = readAll(m_path, failure);
    if (!bytes)
        return std::nullopt;
    const QList<Line> lines = splitLines(*bytes);
    const SectionSpan span = findSection(*bytes, lines, section);
    if (span.header < 0)
        return QString();
    const qsizetype at = findKey(*bytes, lines, span, key);
    if (at < 0)
        return QString();
    const QByteArrayView text = textOf(*bytes, lines[at]);
    return Cp1252::Decode(Text::TrimBytes(text.sliced(text.indexOf('=') + 1)).toByteArray());
}

bool IniFile::setValue(const QString& section, const QString& key, const QString& value,
                       SetFailure* failure) const
{
    if (failure)
        *failure = {};
    const std::optional<QByteArray> bytes = readAll(m_path, failure ? &failure->read : nullptr);
    if (!bytes)
        return false;
    const QList<Line> lines = splitLines(*bytes);
    const QByteArray eol = lineEndOf(*bytes, lines);
    const QByteArray encodedValue = Cp1252::Encode(value);
    const QByteArray entry = Cp1252::Encode(key) + '=' + encodedValue;
    const SectionSpan span = findSection(*bytes, lines, section);
    QByteArray result;
    if (span.header < 0) {
        result = appendSection(*bytes, lines, '[' + Cp1252::Encode(section) + ']', entry, eol);
    } else if (const qsizetype at = findKey(*bytes, lines, span, key); at >= 0) {
        const Line& line = lines[at];
        const qsizetype valueAt = line.begin + textOf(*bytes, line).indexOf('=') + 1;
        result = spliced(*bytes, valueAt, line.textEnd - valueAt, encodedValue);
    } else {
        result = insertEntry(*bytes, lines, span, entry, eol);
    }
    return FileStore::Replace(m_path, result, failure ? &failure->write : nullptr);
}
