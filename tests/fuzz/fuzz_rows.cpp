// Loading any bytes either fails or gives trimmed rows that come back
// unchanged from a save and a second load, but for the characters the code
// page cannot hold: load(save(load(b))) == load(b) up to that replacement.
#include "FuzzSupport.h"

#include "core/files/Cp1252.h"
#include "core/rows/Rows.h"

namespace {

// Puts each row in brackets on its own line, with control characters as two hex digits: a tab
// shows as \x09.
QString describe(const QStringList& rows)
{
    QString text;
    for (const QString& row : rows) {
        text += QLatin1Char('[');
        for (const QChar c : row)
            text +=
                c.unicode() < 0x20 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')) : c;
        text += QStringLiteral("]\n");
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Two names keep the save from overwriting the input; both files are reused by the next run in
    // this process.
    const QString input = Fuzz::ScratchPath("input.lst");
    const QString saved = Fuzz::ScratchPath("saved.lst");
    Fuzz::WriteFile(input, Fuzz::Bytes(data, size));
    const auto loaded = Rows::LoadRows(input);
    if (!loaded)
        return 0;
    const std::optional<QStringList> rows = loaded->toStrings();
    // Where exactAt gives null, the row's bytes must equal its text encoded again; other rows skip
    // the comparison.
    for (int i = 0; i < loaded->count(); ++i)
        FUZZ_CHECK(loaded->exactAt(i) != nullptr ||
                       loaded->bytesAt(i) == QByteArrayView(Cp1252::Encode(rows->at(i))),
                   describe({rows->at(i)}));
    for (const QString& row : *rows) {
        FUZZ_CHECK(row == Rows::Trim(row), describe({row}));
        FUZZ_CHECK(!row.contains(QLatin1Char('\r')) && !row.contains(QLatin1Char('\n')), describe({row}));
        FUZZ_CHECK(!row.contains(QChar(0)), describe({row}));
    }

    FUZZ_CHECK(Rows::SaveRows(saved, *loaded), describe(*rows));
    const auto read = Rows::LoadRows(saved);
    // A failed second load becomes nullopt, so the check below reports it before again is
    // dereferenced.
    const std::optional<QStringList> again =
        read ? std::optional<QStringList>(read->toStrings()) : std::nullopt;
    FUZZ_CHECK(again.has_value(), describe(*rows));
    // Each row passes through the code page once, as the save does, so a replaced character is
    // expected in its replaced form.
    QStringList expected;
    expected.reserve(rows->size());
    for (const QString& row : *rows)
        expected.append(Cp1252::Decode(Cp1252::Encode(row)));
    // Comparing whole lists also catches a lost, added or reordered row.
    FUZZ_CHECK(*again == expected, describe(expected) + QStringLiteral("came back as\n") + describe(*again));
    return 0;
}
