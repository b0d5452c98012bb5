/*
 * Finds a typed fragment in a list of rows, ignoring case for A to Z only, and steps from match to
 * match. FoldAZ folds the typed text once, while the rows are folded character by character as
 * they are compared. Step keeps the last folded text in a string its caller passes in, and
 * RememberedText supplies one shared by the whole process.
 */
#include "SeatSearch.h"

namespace {

inline char16_t fold(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// The row folds on the fly: a million rows are searched without a copy each.
bool matchesAt(const char16_t* row, const char16_t* folded, qsizetype length)
{
    // Starts at 1 because Contains has already compared the first character.
    for (qsizetype k = 1; k < length; ++k) {
        if (fold(row[k]) != folded[k])
            return false;
    }
    return true;
}

} // namespace

namespace SeatSearch {

QString FoldAZ(QStringView text)
{
    QString folded = text.toString();
    for (QChar& c : folded)
        c = QChar(fold(c.unicode()));
    return folded;
}

// folded must come from FoldAZ, as a capital left in it never matches. Empty text matches nothing.
bool Contains(QStringView row, QStringView folded)
{
    const qsizetype length = folded.size();
    if (length == 0 || row.size() < length)
        return false;
    const auto* r = reinterpret_cast<const char16_t*>(row.utf16());
    const auto* f = reinterpret_cast<const char16_t*>(folded.utf16());
    const char16_t first = f[0];
    // The last start that fits: a row of 5 and a text of 3 give 2.
    const qsizetype last = row.size() - length;
    for (qsizetype i = 0; i <= last; ++i) {
        if (fold(r[i]) == first && matchesAt(r + i, f, length))
            return true;
    }
    return false;
}

int Step(const QStringList& rows, int selected, const QString& typed, QString& remembered)
{
    const int count = static_cast<int>(rows.size());
    if (count == 0)
        return -1;
    if (selected < 0 || selected >= count)
        selected = 0;
    const QString folded = FoldAZ(typed);
    const bool repeated = folded == remembered;
    remembered = folded;
    const int start = repeated ? selected : 0;
    if (!repeated && Contains(rows.at(start), folded))
        return start;
    // Repeated text with 3 rows and row 2 selected tries 0, 1, then 2 itself; without a match the
    // selection stays.
    for (int position = (start + 1) % count;; position = (position + 1) % count) {
        if (Contains(rows.at(position), folded))
            return position;
        if (position == start)
            return selected;
    }
}

QString& RememberedText()
{
    static QString text;
    return text;
}

} // namespace SeatSearch
