#pragma once

#include "core/rows/RowList.h"
#include "core/rows/Rows.h"

#include <QFile>
#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QString>

#include <cstdio>
#include <utility>

// The list the desks of the sharing proofs start from: 30 numbered seats,
// three seats every desk books and renames ("Comune n", renamed "Comune
// n/..."), and two rows of one name ("Doppio").
inline QStringList DeskStartingRows()
{
    QStringList rows;
    for (int i = 1; i <= 30; ++i)
        rows.append(QStringLiteral("Posto %1").arg(i));
    rows << QStringLiteral("Comune 1") << QStringLiteral("Doppio") << QStringLiteral("Comune 2")
         << QStringLiteral("Doppio") << QStringLiteral("Comune 3");
    return rows;
}

inline QString DeskSeatOf(const QString& row, bool seatList)
{
    return seatList ? Rows::Trim(row) : Rows::SplitBookingRow(row).seat;
}

// What any list the desks leave must hold: no seat twice but the repeated
// name, nobody on two rows (every booking names a person of its own), and
// each shared seat once, whatever it was renamed to. Empty when it holds.
inline QString DeskListUnsound(const RowList& rows, bool seatList)
{
    QSet<QString> seats;
    QSet<QString> people;
    int shared[3] = {0, 0, 0};
    for (int i = 0; i < rows.count(); ++i) {
        const QString row = rows.at(i);
        const QString seat = DeskSeatOf(row, seatList);
        if (seat != QLatin1String("Doppio") && seats.contains(seat))
            return QStringLiteral("seat twice: ") + seat;
        seats.insert(seat);
        for (int k = 0; k < 3; ++k)
            if (seat == QStringLiteral("Comune %1").arg(k + 1) ||
                seat.startsWith(QStringLiteral("Comune %1/").arg(k + 1)))
                ++shared[k];
        const QString person = seatList ? QString() : Rows::SplitBookingRow(row).person;
        if (!person.isEmpty() && people.contains(person))
            return QStringLiteral("booked twice: ") + person;
        people.insert(person);
    }
    for (int k = 0; k < 3; ++k)
        if (shared[k] != 1)
            return QStringLiteral("shared seat %1 stands %2 times").arg(k + 1).arg(shared[k]);
    return {};
}

// What a desk process of the sharing proofs does to its list, whichever
// store keeps it: it changes only seats of its own (every third numbered
// seat, and the seats it adds, named after the desk), and now and then the
// seats every desk shares: books and renames one of them, books, cancels or
// deletes and adds again one of the two rows of the repeated name, so that
// what each desk finds back can be checked seat by seat, and what all share
// by what must hold of it.
class DeskEdits {
protected:
    // RESULT is the file where the desk leaves its own seats as it last
    // saved them, for the test to find in the list.
    DeskEdits(bool seatList, const QString& id, quint32 seed, const QString& result)
        : m_seatList(seatList), m_id(id), m_random(seed), m_result(result)
    {
    }

    int fail(const char* why)
    {
        std::printf("desk %s: %s\n", qPrintable(m_id), why);
        return 3;
    }

    // The same, with the lists of the merge that went wrong left beside the
    // result (RESULT.merge), to replay it.
    int fail(const char* why, const RowList& base, const RowList& mine, const RowList& theirs)
    {
        QFile file(m_result + QStringLiteral(".merge"));
        if (file.open(QIODevice::WriteOnly))
            for (const auto& [name, rows] :
                 {std::pair{"base", &base}, {"mine", &mine}, {"theirs", &theirs}}) {
                file.write(name);
                for (int i = 0; i < rows->count(); ++i)
                    file.write("\t" + Rows::Trim(rows->at(i)).toUtf8());
                file.write("\n");
            }
        return fail(qPrintable(QString::fromUtf8(why) + QStringLiteral(" (the lists: ") + file.fileName() +
                               QLatin1Char(')')));
    }

    int finish()
    {
        QFile file(m_result);
        if (!file.open(QIODevice::WriteOnly))
            return fail("cannot write the result");
        for (auto it = m_own.begin(); it != m_own.end(); ++it)
            file.write((it.key() + QLatin1Char('\t') + it.value() + QLatin1Char('\n')).toUtf8());
        std::printf("desk %s: %d saved, %d merged, %d contested, %d busy\n", qPrintable(m_id), m_saved,
                    m_merged, m_contested, m_busy);
        return 0;
    }

    QString seatOf(const QString& row) const
    {
        return m_seatList ? Rows::Trim(row) : Rows::SplitBookingRow(row).seat;
    }

    bool isOwn(const QString& seat) const
    {
        if (seat.startsWith(QLatin1Char('D')))
            return seat.startsWith(QStringLiteral("D%1-").arg(m_id));
        if (!seat.startsWith(QLatin1String("Posto ")))
            return false;
        return seat.mid(6).toInt() % 3 == m_id.toInt();
    }

    QMap<QString, QString> own(const RowList& rows) const
    {
        QMap<QString, QString> seats;
        for (int i = 0; i < rows.count(); ++i) {
            const QString row = rows.at(i);
            if (isOwn(seatOf(row)))
                seats.insert(seatOf(row), Rows::Trim(row));
        }
        return seats;
    }

    QString doubled(const RowList& rows) const { return DeskListUnsound(rows, m_seatList); }

    // The rows of this desk's seats, by position.
    QList<int> mineIn(const RowList& rows, bool added) const
    {
        QList<int> found;
        for (int i = 0; i < rows.count(); ++i) {
            const QString seat = seatOf(rows.at(i));
            if (isOwn(seat) && seat.startsWith(QLatin1Char('D')) == added)
                found.append(i);
        }
        return found;
    }

    QString newSeat() { return QStringLiteral("D%1-%2").arg(m_id).arg(++m_counter); }
    QString person() { return QStringLiteral("D%1 persona %2").arg(m_id).arg(++m_counter); }

    static void put(RowList& rows, int at, const QString& row)
    {
        rows.select(at);
        rows.replaceSelected(row);
    }

    void edit(RowList& rows)
    {
        const QList<int> seats = mineIn(rows, false);
        const QList<int> added = mineIn(rows, true);
        const int kind = int(m_random.bounded(m_seatList ? 5 : 9));
        const auto pick = [this](const QList<int>& from) {
            return from[int(m_random.bounded(int(from.size())))];
        };
        if (kind == 0 || added.isEmpty()) {
            const QString seat = newSeat();
            rows.insert(int(m_random.bounded(rows.count() + 1)),
                        m_seatList ? Rows::MakeSeatRow(seat)
                                   : Rows::MakeBookingRow(seat, person(), QStringLiteral("1")));
        } else if (kind == 1) {
            const int at = pick(added);
            const Rows::BookingFields fields = Rows::SplitBookingRow(rows.at(at));
            put(rows, at,
                m_seatList ? Rows::MakeSeatRow(newSeat())
                           : Rows::MakeBookingRow(newSeat(), fields.person, fields.phone));
        } else if (kind == 2) {
            rows.removeAt(pick(added));
        } else if (m_seatList ? kind == 3 : kind == 6) {
            renameShared(rows);
        } else if (m_seatList ? kind == 4 : kind >= 7) {
            changeRepeated(rows, kind == 7);
        } else if (kind == 3 && !seats.isEmpty()) {
            const int at = pick(seats);
            put(rows, at, Rows::MakeBookingRow(seatOf(rows.at(at)), person(), QStringLiteral("555")));
        } else if (kind == 4 && !seats.isEmpty()) {
            const int at = pick(seats);
            put(rows, at, Rows::MakeBookingRow(seatOf(rows.at(at)), QString(), QString()));
        } else {
            const QString shared = QStringLiteral("Comune %1").arg(m_random.bounded(3) + 1);
            for (int i = 0; i < rows.count(); ++i)
                if (seatOf(rows.at(i)) == shared) {
                    put(rows, i, Rows::MakeBookingRow(shared, person(), QStringLiteral("0")));
                    break;
                }
        }
    }

    // A shared seat renamed, keeping whoever has it.
    void renameShared(RowList& rows)
    {
        const int k = int(m_random.bounded(3)) + 1;
        for (int i = 0; i < rows.count(); ++i) {
            const QString seat = seatOf(rows.at(i));
            if (seat != QStringLiteral("Comune %1").arg(k) &&
                !seat.startsWith(QStringLiteral("Comune %1/").arg(k)))
                continue;
            const QString name = QStringLiteral("Comune %1/%2-%3").arg(k).arg(m_id).arg(++m_counter);
            const Rows::BookingFields fields = Rows::SplitBookingRow(rows.at(i));
            put(rows, i,
                m_seatList ? Rows::MakeSeatRow(name)
                           : Rows::MakeBookingRow(name, fields.person, fields.phone));
            return;
        }
    }

    // One of the rows of the repeated name booked, or else deleted and
    // added again where it stood.
    void changeRepeated(RowList& rows, bool book)
    {
        QList<int> found;
        for (int i = 0; i < rows.count(); ++i)
            if (seatOf(rows.at(i)) == QLatin1String("Doppio"))
                found.append(i);
        if (found.isEmpty())
            return;
        const int at = found[int(m_random.bounded(int(found.size())))];
        if (book && !m_seatList) {
            const bool cancel = Rows::IsBooked(rows.at(at)) && m_random.bounded(2) == 0;
            put(rows, at,
                Rows::MakeBookingRow(QStringLiteral("Doppio"), cancel ? QString() : person(),
                                     cancel ? QString() : QStringLiteral("7")));
            return;
        }
        rows.removeAt(at);
        rows.insert(at, m_seatList ? Rows::MakeSeatRow(QStringLiteral("Doppio"))
                                   : Rows::MakeBookingRow(QStringLiteral("Doppio"), {}, {}));
    }

    bool m_seatList;
    QString m_id;
    QRandomGenerator m_random;
    int m_counter = 0;
    QString m_result;
    // This desk's seats as it last saved them, by seat.
    QMap<QString, QString> m_own;
    int m_saved = 0, m_merged = 0, m_contested = 0, m_busy = 0;
};
