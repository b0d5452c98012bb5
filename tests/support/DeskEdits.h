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

// What a desk process of the sharing proofs does to its list, whichever
// store keeps it: it changes only seats of its own (every third numbered
// seat, and the seats it adds, named after the desk) and books now and then
// one of a few seats every desk shares, so that what each desk finds back
// can be checked seat by seat.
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

    QString doubled(const RowList& rows) const
    {
        QSet<QString> seen;
        for (int i = 0; i < rows.count(); ++i) {
            const QString seat = seatOf(rows.at(i));
            if (seen.contains(seat))
                return seat;
            seen.insert(seat);
        }
        return {};
    }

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
        const int kind = int(m_random.bounded(m_seatList ? 3 : 6));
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

    bool m_seatList;
    QString m_id;
    QRandomGenerator m_random;
    int m_counter = 0;
    QString m_result;
    // This desk's seats as it last saved them, by seat.
    QMap<QString, QString> m_own;
    int m_saved = 0, m_merged = 0, m_contested = 0, m_busy = 0;
};
