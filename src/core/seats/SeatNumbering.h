#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// The rules of numbered seats: which totals are accepted and the rows they make.
namespace SeatNumbering {

inline constexpr int MaxTotal = 999;

/// The total typed in the numbering field: the trimmed text must be digits
/// only (leading zeros allowed) with a value from 1 to MaxTotal. Anything
/// else, a pasted text included, gives nothing.
std::optional<int> ParseTotal(QStringView text);

/// The text the field keeps when it loses the focus: a blank field or one of
/// zeros only becomes "1"; any other text stays for the apply step to judge.
QString TextOnExit(const QString& text);

/// Seat rows "Posto 1" ... "Posto total", each fitted to the seat width.
QStringList NumberedRows(int total);

} // namespace SeatNumbering
