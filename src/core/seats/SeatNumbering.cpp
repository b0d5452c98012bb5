/*
 * Turns the text of a total into a checked number, and a number into that many seat rows, with
 * blank trimming and row layout left to Rows.
 */
#include "SeatNumbering.h"

#include "core/rows/Rows.h"

namespace {

bool isDigitsOnly(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

namespace SeatNumbering {

std::optional<int> ParseTotal(QStringView text)
{
    const QString trimmed = Rows::Trim(text);
    // Digits only: a sign, a space or a letter is no count of seats.
    if (!isDigitsOnly(trimmed))
        return std::nullopt;
    bool ok = false;
    // Digits alone can still overflow an int, which leaves ok false; "007" gives 7.
    const int total = trimmed.toInt(&ok);
    if (!ok || total < 1 || total > MaxTotal)
        return std::nullopt;
    return total;
}

QString TextOnExit(const QString& text)
{
    const QString trimmed = Rows::Trim(text);
    if (trimmed.isEmpty())
        return QStringLiteral("1");
    // "000" has three zeros in three characters and becomes "1"; "010" stays.
    if (isDigitsOnly(trimmed) && trimmed.count(QLatin1Char('0')) == trimmed.size())
        return QStringLiteral("1");
    return text;
}

QStringList NumberedRows(int total)
{
    QStringList rows;
    // A total of zero or less reserves nothing and skips the loop, giving an empty list.
    rows.reserve(qMax(0, total));
    for (int seat = 1; seat <= total; ++seat)
        rows.append(Rows::MakeSeatRow(QStringLiteral("Posto ") + QString::number(seat)));
    return rows;
}

} // namespace SeatNumbering
