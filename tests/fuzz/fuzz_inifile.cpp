// The INI store: after setValue(section, key, value) on any file, read()
// gives the value back (surrounding blanks removed), and every other line of
// the file is byte for byte what it was; at most the last line gains the line
// end that the new lines need.
//
// Input: one byte choosing the section, key and kind of value, one byte of
// value length, the value's bytes, then the file as it is before the write.
#include "FuzzSupport.h"

#include "core/files/Cp1252.h"
#include "core/files/Text.h"
#include "core/access/Crypt.h"
#include "core/access/IniFile.h"

#include <QList>

namespace {

struct Names {
    const char* section;
    const char* key;
};

// Names the program uses, in other letter cases, and one it never uses.
constexpr Names Choices[] = {
    {"Accesso", "Valore"}, {"ACCESSO", "valore"}, {"Altro", "Valore"}, {"Accesso", "Chiave"}};

struct Line {
    QByteArray text;
    QByteArray end;
    bool operator==(const Line&) const = default;
};

QList<Line> lines(const QByteArray& bytes)
{
    QList<Line> result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        const qsizetype endSize = (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
        result.append({bytes.mid(start, i - start), bytes.mid(i, endSize)});
        i += endSize - 1;
        start = i + 1;
    }
    if (start < bytes.size())
        result.append({bytes.mid(start), QByteArray()});
    return result;
}

QString show(const QByteArray& before, const QByteArray& after)
{
    return QStringLiteral("before: ") + QString::fromLatin1(before.toPercentEncoding(" =[];")) +
           QStringLiteral("\nafter:  ") + QString::fromLatin1(after.toPercentEncoding(" =[];"));
}

bool isKeyLine(const QByteArray& text, const QByteArray& key, const QByteArray& value)
{
    const qsizetype equals = text.indexOf('=');
    return equals > 0 && Text::TrimBytes(text.left(equals)).compare(key, Qt::CaseInsensitive) == 0 &&
           text.mid(equals + 1) == value;
}

// Only the key's line may differ; new lines are the key's and its section's.
void checkOtherLinesKept(const QByteArray& before, const QByteArray& after, const Names& names,
                         const QByteArray& value)
{
    const QList<Line> a = lines(before);
    const QList<Line> b = lines(after);
    qsizetype prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    const QList<Line> gone = a.mid(prefix, a.size() - prefix - suffix);
    const QList<Line> come = b.mid(prefix, b.size() - prefix - suffix);
    const QString detail = show(before, after);
    FUZZ_CHECK(gone.size() <= 1 && come.size() <= 3, detail);
    const QByteArray header = '[' + QByteArray(names.section) + ']';
    // Pair each new line with an old one of the same text (which may have
    // gained a line end); what is left is the section header, the key line,
    // and the key's old line.
    QList<bool> matched(gone.size(), false);
    int headers = 0;
    int keyLines = 0;
    for (const Line& line : come) {
        qsizetype i = 0;
        while (i < gone.size() && (matched[i] || gone[i].text != line.text ||
                                   (gone[i].end != line.end && !gone[i].end.isEmpty())))
            ++i;
        if (i < gone.size()) {
            matched[i] = true;
        } else if (line.text == header) {
            ++headers;
        } else {
            FUZZ_CHECK(isKeyLine(line.text, names.key, value), detail);
            ++keyLines;
        }
    }
    int replaced = 0;
    for (qsizetype i = 0; i < gone.size(); ++i) {
        if (matched[i])
            continue;
        const QByteArray& text = gone[i].text;
        const qsizetype equals = text.indexOf('=');
        FUZZ_CHECK(equals > 0 && Text::TrimBytes(text.left(equals)).compare(names.key, Qt::CaseInsensitive) == 0,
                   detail);
        ++replaced;
    }
    FUZZ_CHECK(headers <= 1 && keyLines <= 1 && replaced <= 1, detail);
    FUZZ_CHECK(keyLines == (headers + replaced > 0 ? 1 : keyLines), detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const Names& names = Choices[data[0] % std::size(Choices)];
    const bool enciphered = data[0] & 0x80;
    const std::size_t valueSize = qMin<std::size_t>(data[1], size - 2);
    QByteArray valueBytes = Fuzz::Bytes(data + 2, valueSize);
    const QByteArray before = Fuzz::Bytes(data + 2 + valueSize, size - 2 - valueSize);
    // A value is one line: the store writes hexadecimal digits only.
    valueBytes.replace('\r', ' ').replace('\n', ' ');

    QString value = Cp1252::Decode(valueBytes);
    if (enciphered)
        value = Crypt::EncipherToHex(value);
    const QByteArray written = Cp1252::Encode(value);

    const QString path = Fuzz::ScratchPath("store.ini");
    Fuzz::WriteFile(path, before);
    const IniFile ini(path);
    const QString section = QString::fromLatin1(names.section);
    const QString key = QString::fromLatin1(names.key);
    FUZZ_CHECK(ini.setValue(section, key, value), show(before, {}));
    const QByteArray after = Fuzz::ReadFile(path);
    FUZZ_CHECK(ini.read(section, key) == Cp1252::Decode(Text::TrimBytes(written).toByteArray()), show(before, after));
    if (enciphered) {
        const std::optional<QString> plain = Crypt::DecipherFromHex(ini.read(section, key).value_or(QString()));
        FUZZ_CHECK(plain && Crypt::EncipherToHex(*plain) == value, show(before, after));
    }
    checkOtherLinesKept(before, after, names, written);
    return 0;
}
