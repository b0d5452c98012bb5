// A desk that saves one list again and again, its history included, as the
// list session does: for the history's tests of several desks at once and
// of desks killed mid-save.
//
// Usage: history_desk <list> <host> <rounds> <seats>
// Round r books seat "Posto <r mod seats + 1>" to "<host>-<r>", loading the
// list anew and trying again after a contest or a busy lock until it lands.

#include "HistorySaves.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: history_desk <list> <host> <rounds> <seats>\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString host = QString::fromLocal8Bit(argv[2]);
    const int rounds = QByteArray(argv[3]).toInt();
    const int seats = QByteArray(argv[4]).toInt();
    const HistorySave save{path, {host, QStringLiteral("desk")}};
    for (int round = 0; round < rounds; ++round) {
        const QString seat = QStringLiteral("Posto %1").arg(round % seats + 1);
        const QString person = QStringLiteral("%1-%2").arg(host).arg(round);
        for (int attempt = 0;; ++attempt) {
            const std::optional<RowList> base = Rows::LoadRows(path);
            if (!base || attempt > 10000)
                return 1;
            RowList shown = *base;
            for (int i = 0; i < shown.count(); ++i)
                if (Rows::SplitBookingRow(shown.at(i)).seat == seat) {
                    shown.select(i);
                    shown.replaceSelected(Rows::MakeBookingRow(seat, person, QString()));
                    break;
                }
            const HistorySave::Outcome outcome = save.save(*base, shown).outcome;
            if (outcome == HistorySave::Outcome::Saved)
                break;
            if (outcome == HistorySave::Outcome::Failed)
                return 1;
        }
    }
    return 0;
}
