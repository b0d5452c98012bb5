// The seat search: on any list and any text, the search over the rows' own
// bytes (SIMD where it can) agrees with a plain search of each row's text,
// A to Z folded to lower case and nothing else, row by row and step by step.
//
// Input: one byte of text length, one byte choosing the selected row, the
// text's bytes (Windows-1252), then the list's bytes as a file holds them.
#include "FuzzSupport.h"

#include "core/files/Cp1252.h"
#include "core/rows/Rows.h"
#include "core/seats/SeatSearch.h"

#include <QStringList>

namespace {

char16_t plainFold(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Whether text occurs in row, each compared A-Z folded.
bool plainContains(const QString& row, const QString& text)
{
    if (text.isEmpty())
        return false;
    for (qsizetype at = 0; at + text.size() <= row.size(); ++at) {
        qsizetype k = 0;
        while (k < text.size() && plainFold(row[at + k].unicode()) == plainFold(text[k].unicode()))
            ++k;
        if (k == text.size())
            return true;
    }
    return false;
}

// One press of the search, the way the screen promises it.
int plainStep(const QStringList& rows, int selected, const QString& text, bool repeated)
{
    const int count = int(rows.size());
    if (count == 0)
        return -1;
    if (selected < 0 || selected >= count)
        selected = 0;
    const int start = repeated ? selected : 0;
    if (!repeated && plainContains(rows[start], text))
        return start;
    for (int k = 1; k <= count; ++k) {
        const int i = (start + k) % count;
        if (plainContains(rows[i], text))
            return i;
    }
    return selected;
}

QString show(const QString& text, const QStringList& rows)
{
    QString shown = QStringLiteral("text [") + text + QStringLiteral("]\n");
    for (const QString& row : rows)
        shown += QLatin1Char('[') + row + QStringLiteral("]\n");
    return shown;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t textSize = qMin<std::size_t>(data[0], size - 2);
    const int chosen = data[1];
    const QString text = Cp1252::Decode(Fuzz::Bytes(data + 2, textSize));
    const std::optional<RowList> rows =
        Rows::LoadRowsFromBytes(Fuzz::Bytes(data + 2 + textSize, size - 2 - textSize));
    if (!rows)
        return 0;
    const QStringList strings = rows->toStrings();
    const QString detail = show(text, strings);
    const QString folded = SeatSearch::FoldAZ(text);

    for (const QString& row : strings)
        FUZZ_CHECK(SeatSearch::Contains(row, folded) == plainContains(row, text), detail + row);

    const int selected = strings.isEmpty() ? -1 : chosen % int(strings.size());
    QString remembered = QStringLiteral("\x01");
    const int first = SeatSearch::Step(*rows, selected, text, remembered);
    FUZZ_CHECK(first == plainStep(strings, selected, text, folded == QStringLiteral("\x01")), detail);
    if (!strings.isEmpty())
        FUZZ_CHECK(remembered == folded, detail);
    // Pressed again: on from the row found, round past the end.
    const int second = SeatSearch::Step(*rows, first, text, remembered);
    FUZZ_CHECK(second == plainStep(strings, first, text, !strings.isEmpty()), detail);
    return 0;
}
