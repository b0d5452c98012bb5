#pragma once

#include "core/rows/RowList.h"
#include "core/rows/Rows.h"

#include <QString>
#include <QStringList>

// Lists written as rows separated by '|': "A1=Rossi" is A1 booked to Rossi
// as the booking dialog builds it, "A1" a free seat.
namespace SessionRows {

inline RowList Rows(const QString& text)
{
    QStringList built;
    if (text.isEmpty())
        return RowList(built);
    for (const QString& part : text.split(u'|')) {
        const qsizetype eq = part.indexOf(u'=');
        built.append(eq < 0 ? part : ::Rows::MakeBookingRow(part.left(eq), part.mid(eq + 1), QString()));
    }
    return RowList(built);
}

inline QString Notation(const RowList& list)
{
    QStringList parts;
    for (const QString& row : list.toStrings()) {
        const ::Rows::BookingFields fields = ::Rows::SplitBookingRow(row);
        parts.append(fields.person.isEmpty() ? ::Rows::Trim(row) : fields.seat + u'=' + fields.person);
    }
    return parts.join(u'|');
}

// Edits as a screen makes them, on the rows it shows, separated by blanks:
// "+X" appends seat X, "-n" removes row n, "n=P" books row n to P ("n="
// frees it), "n:X" renames the seat of row n to X.
inline RowList Edited(RowList shown, const QString& edits)
{
    if (edits.isEmpty())
        return shown;
    for (const QString& edit : edits.split(u' ')) {
        if (edit.startsWith(u'+')) {
            shown.append(::Rows::MakeSeatRow(edit.mid(1)));
        } else if (edit.startsWith(u'-')) {
            shown.removeAt(edit.mid(1).toInt());
        } else if (edit.contains(u'=')) {
            const int row = edit.section(u'=', 0, 0).toInt();
            shown.select(row);
            shown.replaceSelected(::Rows::MakeBookingRow(::Rows::SplitBookingRow(shown.at(row)).seat,
                                                         edit.section(u'=', 1), QString()));
        } else {
            const int row = edit.section(u':', 0, 0).toInt();
            const ::Rows::BookingFields fields = ::Rows::SplitBookingRow(shown.at(row));
            shown.select(row);
            shown.replaceSelected(fields.person.isEmpty() ? ::Rows::MakeSeatRow(edit.section(u':', 1))
                                                          : ::Rows::MakeBookingRow(edit.section(u':', 1),
                                                                                   fields.person, QString()));
        }
    }
    return shown;
}

} // namespace SessionRows
