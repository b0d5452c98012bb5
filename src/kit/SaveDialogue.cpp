/*
 * Saves an edited list and words in Italian what the user is told about it. Run drives the save:
 * it calls SaveOnce, which works on another thread when the session can be lent, then acts on the
 * outcome, asking, waiting and saving again until the save is made, given up or failed. Rows
 * handed back with its answer are the list as it stands after the save; without them the screen's
 * own rows stand. The functions returning a QString just build text, worded by list kind and by
 * the party that saved meanwhile. Contested and lost rows both go through version, so a row is
 * described alike in either message.
 */
#include "SaveDialogue.h"

#include "core/files/Clock.h"
#include "core/files/Text.h"
#include "core/rows/Rows.h"
#include "kit/BusyWork.h"
#include "kit/MessageBox.h"
#include "kit/StoreNotices.h"

#include <QApplication>
#include <QStringList>

namespace {

using SaveDialogue::ListKind;

// Whatever is not Event gets the seat list's wording, so a further ListKind would be worded as the
// seat list until each use of this test is looked at.
bool isEvent(ListKind kind)
{
    return kind == ListKind::Event;
}

using SharingNotices::Party;

// The texts of a save, by list kind: the event's archive, or the seat list;
// party is whoever saved meanwhile.
SaveDialogue::SaveTexts textsFor(ListKind kind, Party party)
{
    // Two forms of the same party go into the sentences: someone is the subject who saved, other
    // qualifies whose version the list shows.
    const QString someone = SharingNotices::Someone(party);
    const QString other = SharingNotices::OfTheOther(party);
    const QString contested = QStringLiteral("Attenzione: nel frattempo %1 ha salvato modifiche "
                                             "diverse degli stessi posti, quindi non è stato salvato nulla.")
                                  .arg(someone);
    const QString failed = QStringLiteral("Attenzione: il sistema non permette di salvare i dati.\n\r\n\rAccertarsi "
                                          "che il file non sia già aperto.");
    // The strings fill SaveTexts by position, so both returns must keep the same order. The busy
    // text leaves here with %1 open and the abandoned text with %1 and %2 open, because the holder
    // and the time left are known only from a save's result; Run and Abandoned fill them.
    if (isEvent(kind))
        return {
            QStringLiteral("Nel frattempo %1 ha salvato questo evento: le sue modifiche e "
                           "quelle fatte qui sono state unite e salvate.")
                .arg(someone),
            contested,
            QStringLiteral("L'elenco mostra ora per questi posti la versione %1; tutte "
                           "le altre modifiche restano nell'elenco, non ancora salvate. Assegnare un altro "
                           "posto alle persone interessate e salvare di nuovo.")
                .arg(other),
            QStringLiteral("Attenzione: nel frattempo l'archivio di questo evento è stato eliminato da "
                           "%1.\r\n\r\nSi vuole crearlo di nuovo con l'elenco mostrato?")
                .arg(someone),
            QStringLiteral("L'archivio di questo evento non è stato creato di nuovo e l'elenco mostrato non "
                           "è salvato. Per crearlo con l'elenco mostrato premere ancora Salva e chiudi e "
                           "rispondere Sì; chiudendo la finestra l'elenco mostrato verrà scartato."),
            QStringLiteral("Attenzione: l'archivio di questo evento è in uso da %1, che lo sta salvando in "
                           "questo momento.\r\n\r\nRiprovare?"),
            QStringLiteral("Attenzione: l'archivio di questo evento è bloccato da %1, che sembra aver "
                           "interrotto un salvataggio senza concluderlo. Il blocco verrà liberato "
                           "automaticamente tra circa %2 e il salvataggio verrà completato "
                           "subito dopo: attendere."),
            failed};
    return {
        QStringLiteral("Nel frattempo %1 ha salvato l'elenco dei posti: le sue modifiche e "
                       "quelle fatte qui sono state unite e salvate.")
            .arg(someone),
        contested,
        QStringLiteral("L'elenco mostra ora per queste righe la versione %1; tutte le "
                       "altre modifiche restano nell'elenco, non ancora salvate. Correggere l'elenco e "
                       "salvare di nuovo.")
            .arg(other),
        QStringLiteral("Attenzione: nel frattempo l'elenco dei posti (Elenco_Posti.lst) è stato eliminato da "
                       "%1.\r\n\r\nSi vuole crearlo di nuovo con l'elenco mostrato?")
            .arg(someone),
        QStringLiteral("L'elenco dei posti non è stato creato di nuovo e l'elenco mostrato non è salvato. "
                       "Per crearlo con l'elenco mostrato premere ancora Salva e chiudi e rispondere Sì; "
                       "chiudendo la finestra l'elenco mostrato verrà scartato."),
        QStringLiteral("Attenzione: l'elenco dei posti è in uso da %1, che lo sta salvando in questo "
                       "momento.\r\n\r\nRiprovare?"),
        QStringLiteral("Attenzione: l'elenco dei posti è bloccato da %1, che sembra aver interrotto un "
                       "salvataggio senza concluderlo. Il blocco verrà liberato automaticamente tra circa "
                       "%2 e il salvataggio verrà completato subito dopo: attendere."),
        failed};
}

QString seconds(int count)
{
    return Text::Counted(count, u"secondo", u"secondi");
}

// A side's version of a contested row; for an event, with the seat's new
// name when that side renamed it from seat.
QString version(const QString& row, bool deleted, ListKind kind, const QString& seat = QString())
{
    // Tested before the row is looked at, so a deleted row's text does not matter.
    if (deleted)
        return QStringLiteral("eliminato");
    // A seat list row has no booking to report, so its trimmed text is quoted whole.
    if (!isEvent(kind))
        return QStringLiteral("\u00AB%1\u00BB").arg(Rows::Trim(row));
    const Rows::BookingFields fields = Rows::SplitBookingRow(row);
    const QString booked =
        fields.person.isEmpty() ? QStringLiteral("libero") : QStringLiteral("prenotato a %1").arg(fields.person);
    // Without a seat to compare with, or with the name unchanged, the booking says it all. For
    // seat A1 and a row that now names A2 with no person, the answer is "rinominato «A2» e
    // libero".
    if (seat.isEmpty() || fields.seat == seat)
        return booked;
    return QStringLiteral("rinominato \u00AB%1\u00BB e %2").arg(fields.seat, booked);
}

// A wait for a lock that seems abandoned: the window repaints, nothing
// typed or clicked reaches it, and the cursor says to wait.
class BusyWait {
public:
    // Override cursors stack in QApplication, so each one set needs one restore. Tying the pair to
    // the object's life restores the cursor on whichever way out the wait takes.
    BusyWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyWait() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and take away one set by someone else.
    BusyWait(const BusyWait&) = delete;
    BusyWait& operator=(const BusyWait&) = delete;
};

// Retries the save until the lock is freed or the time is up, and returns the last result, which
// may still be Busy. The options come by value: the short wait set here does not reach the
// caller's later saves, while a recreate already agreed to is carried along.
ListSession::Saved waitForAbandonedLock(ListSession& list, const RowList& shown, ListSession::SaveOptions options,
                                        int freedIn)
{
    constexpr int Step = 250;
    const BusyWait busy;
    // Five seconds beyond the announced time leave room for the lock to be freed a little late:
    // with freedIn at 12000 the attempts go on for about 17 seconds. A monotonic clock keeps a
    // change of the system time from stretching or cutting the wait.
    const qint64 deadline = Clock::MonotonicMilliseconds() + freedIn + 5000;
    // Each attempt gets a quarter of a second for the lock, so control comes back here often
    // enough for the window to repaint.
    options.waitMilliseconds = Step;
    for (;;) {
        ListSession::Saved result = SaveDialogue::SaveOnce(list, shown, options);
        // Tested after the save, so at least one attempt is made even when the deadline has
        // already passed.
        if (result.outcome != ListSession::Outcome::Busy || Clock::MonotonicMilliseconds() >= deadline)
            return result;
        // Input held back here is not thrown away: Qt delivers it once events are processed
        // without this flag.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// What a save found besides its outcome: this desk's saves gone from the
// list kept, or the list kept not the version loaded.
void tellFound(const ListSession::Saved& result, ListKind kind)
{
    // Decides how LostChanges ends: after Saved or Merged the lost changes went out again with
    // this save, otherwise they are back in the list as unsaved.
    const bool written =
        result.outcome == ListSession::Outcome::Saved || result.outcome == ListSession::Outcome::Merged;
    // At most one warning per result. Lost changes come first, since their text already says that
    // the server was replaced or restored. A replaced list alone is passed over after a plain
    // Saved, the outcome for which Run hands back no rows.
    if (!result.lost.isEmpty())
        ShowWarning(SaveDialogue::LostChanges(result.lost, kind, written));
    else if (result.replaced && result.outcome != ListSession::Outcome::Saved)
        ShowWarning(SaveDialogue::Replaced(kind));
}

// Made, with something to know all the same.
void tellNotice(const ListSession::Saved& result)
{
    if (result.notice)
        ShowWarning(StoreNotices::Describe(*result.notice));
}

} // namespace

namespace SaveDialogue {

// Makes one attempt and returns its result without telling the user how it ended; both Run and
// waitForAbandonedLock go through here.
ListSession::Saved SaveOnce(ListSession& list, const RowList& shown, const ListSession::SaveOptions& options)
{
    if (!list.worksOffThread())
        return list.save(shown, options);
    // Lending can be refused even to a session that works off the thread; the save is then made
    // here, on the calling thread. The loan lasts until this function returns, so it outlives the
    // work that uses it.
    const ListSession::Lent lent(list, false);
    if (!lent)
        return list.save(shown, options);
    // The worker's own copy: nothing the screen's thread does meanwhile reaches it.
    const RowList rows = shown;
    // Written by the worker and read here after BusyWork::Run returns. The work captures this,
    // rows and lent by reference, so Run must not return while it is still going.
    ListSession::Saved saved;
    BusyWork::Run(
        SavingWait(), [&] { lent.run([&] { saved = list.save(rows, options); }); },
        [&list] { list.interrupt(); });
    return saved;
}

// The caller gets whether the save was made and, when the list has become something other than
// shown, the rows to show instead.
Outcome Run(ListSession& list, const RowList& shown, ListKind kind, Party party)
{
    const SaveTexts texts = textsFor(kind, party);
    // Kept across all attempts of this call: whatever is set on it applies to each later save too.
    ListSession::SaveOptions options;
    bool toldAbandoned = false;
    ListSession::Saved result = SaveOnce(list, shown, options);
    // Each pass deals with one result. Gone and Busy may put a new result in its place and
    // continue the loop; the other outcomes end the call.
    for (;;) {
        // Comes before the outcome's own message and runs for each new result, so what a retry
        // finds is told as well.
        tellFound(result, kind);
        switch (result.outcome) {
        case ListSession::Outcome::Saved:
            tellNotice(result);
            return {true, std::nullopt};
        case ListSession::Outcome::Merged:
            ShowInformation(texts.merged);
            tellNotice(result);
            // The merged list also holds the other side's changes, so shown is out of date and the
            // merged rows go back with the success.
            return {true, result.rows};
        case ListSession::Outcome::Contested:
            // The first save wins: the list now holds the other desk's version
            // of each contested seat, and every other change of both.
            ShowWarning(texts.contested + QStringLiteral("\r\n\r\n") +
                        DescribeContests(result.contested, kind, party) + QStringLiteral("\r\n\r\n") +
                        texts.contestedEnd);
            // Not saved, yet rows are returned: the screen has to take them over before the user
            // corrects the contested ones and saves again.
            return {false, result.rows};
        case ListSession::Outcome::Gone:
            // Declining creates nothing, and the screen keeps its rows. The second message says
            // how to create the archive or list later.
            if (!AskConfirmation(texts.gone)) {
                ShowInformation(texts.goneKept);
                return {false, std::nullopt};
            }
            // Stays set for the rest of the call. If the next attempt finds the lock taken, the
            // attempts after it still recreate without asking again.
            options.recreate = true;
            result = SaveOnce(list, shown, options);
            continue;
        case ListSession::Outcome::Busy:
            // The announced wait happens once per call. If the lock is still held after it, or is
            // found abandoned again later, the user gets the retry question below instead of
            // another long wait.
            if (result.abandoned && !toldAbandoned) {
                toldAbandoned = true;
                ShowInformation(Abandoned(kind, result.holder, result.freedInMilliseconds));
                result = waitForAbandonedLock(list, shown, options, result.freedInMilliseconds);
                continue;
            }
            // The holder is filled in from this very result, as a different one may hold the lock
            // at each attempt. Answering No needs no further message.
            if (!AskConfirmation(texts.busy.arg(SharingNotices::Holder(result.holder))))
                return {false, std::nullopt};
            result = SaveOnce(list, shown, options);
            continue;
        case ListSession::Outcome::Failed:
            // Leaves the switch, not the loop, to reach the failure messages below; the other
            // cases have returned or continued by then.
            break;
        }
        // The screen stays open with its rows, so the work can be saved again.
        if (result.failure)
            ShowWarning(StoreNotices::Describe(*result.failure));
        else
            ShowPlainMessage(texts.failed);
        return {false, std::nullopt};
    }
}

// The abandoned text does not mention the party, so the one passed here has no effect on the
// result.
QString Abandoned(ListKind kind, const QString& holder, int freedInMilliseconds)
{
    // Rounded up to whole seconds, so the time told is not shorter than the real one: 4000 gives
    // 4, 4001 gives 5. Zero or less gives 1.
    const int wait = qMax(1, (freedInMilliseconds + 999) / 1000);
    return textsFor(kind, Party::OtherWorkstation)
        .abandoned.arg(SharingNotices::Holder(holder), seconds(wait));
}

SaveTexts TextsFor(ListKind kind, Party party)
{
    return textsFor(kind, party);
}

// Tells of a seat changed by the other side as deleted, freed or booked. Deletion is tested first,
// because the row is read just for the other two.
QString ChangedElsewhere(const QString& seat, const RowMerge::Contest& elsewhere, Party party)
{
    const QString someone = SharingNotices::Someone(party);
    if (elsewhere.theirsDeleted)
        return QStringLiteral("Attenzione: nel frattempo %1 ha eliminato il posto «%2» da questo "
                              "evento e ha salvato.")
            .arg(someone, seat);
    // An empty person means the seat is free, the same rule version follows.
    const QString person = Rows::SplitBookingRow(elsewhere.theirs).person;
    if (person.isEmpty())
        return QStringLiteral("Attenzione: nel frattempo %1 ha liberato il posto «%2» e ha salvato.")
            .arg(someone, seat);
    return QStringLiteral("Attenzione: nel frattempo %1 ha prenotato il posto «%2» a %3 e ha "
                          "salvato. Una prenotazione diversa di questo posto non potrà essere salvata.")
        .arg(someone, seat, person);
}

// One line per contested row, giving this side's version and then the other's. Seats are named in
// an event; rows of the seat list are numbered.
QString DescribeContests(const QList<RowMerge::Contest>& contested, ListKind kind, Party party)
{
    const QString there = SharingNotices::OnTheOther(party);
    // Keeps the message box to a readable height: 20 contests give 20 lines, 21 add "... e un
    // altro posto.", and 25 add "... e altri 5 posti.".
    constexpr int shownAtMost = 20;
    QStringList lines;
    for (const RowMerge::Contest& contest : contested) {
        // Tested before a line is added, so reaching it means at least one contest is left and the
        // count below is not zero.
        if (lines.size() == shownAtMost) {
            const qsizetype more = contested.size() - shownAtMost;
            lines.append(more == 1 ? QStringLiteral("... e un altro posto.")
                                   : QStringLiteral("... e altri %1 posti.").arg(more));
            break;
        }
        // Named as loaded, when both changed a loaded seat.
        const QString& named =
            !contest.loaded.isEmpty() ? contest.loaded : contest.mineDeleted ? contest.theirs : contest.mine;
        // For a row added on both sides there is no loaded text, so the name comes from this
        // side's row, or from the other's when this side deleted it. Handing the name to version
        // is what lets it report a rename by either side.
        const QString seat = isEvent(kind) ? Rows::SplitBookingRow(named).seat : Rows::Trim(named);
        // Positions count from 0 and the user's rows from 1, so position 4 reads "Riga 5". The
        // number is filled in first and the three texts together in one pass, so a "%3" inside a
        // row is not taken for a placeholder.
        if (isEvent(kind))
            lines.append(QStringLiteral("\u00AB%1\u00BB: qui %2, %3 %4.")
                             .arg(seat, version(contest.mine, contest.mineDeleted, kind, seat), there,
                                  version(contest.theirs, contest.theirsDeleted, kind, seat)));
        else
            lines.append(QStringLiteral("Riga %1: qui %2, %3 %4.")
                             .arg(contest.position + 1)
                             .arg(version(contest.mine, contest.mineDeleted, kind), there,
                                  version(contest.theirs, contest.theirsDeleted, kind)));
    }
    return lines.join(QStringLiteral("\r\n"));
}

// For changes of the other side taken into the list while this side's are still unsaved. Unlike
// the contested text of a save, it does not ask for a correction and a new save.
QString ContestsTakenIn(const QList<RowMerge::Contest>& contested, ListKind kind, Party party)
{
    const QString other = SharingNotices::OfTheOther(party);
    // Each literal is filled before the pieces are joined, so a percent sign in a row described by
    // DescribeContests stays as it is.
    if (isEvent(kind))
        return QStringLiteral("Attenzione: %1 ha appena salvato modifiche diverse di posti "
                              "cambiati qui e non ancora salvati.\r\n\r\n")
                   .arg(SharingNotices::Someone(party)) +
               DescribeContests(contested, kind, party) +
               QStringLiteral("\r\n\r\nL'elenco mostra ora per questi posti la versione %1; "
                              "le altre modifiche fatte qui restano nell'elenco, non ancora salvate.")
                   .arg(other);
    return QStringLiteral("Attenzione: %1 ha appena salvato modifiche diverse di righe cambiate "
                          "qui e non ancora salvate.\r\n\r\n")
               .arg(SharingNotices::Someone(party)) +
           DescribeContests(contested, kind, party) +
           QStringLiteral("\r\n\r\nL'elenco mostra ora per queste righe la versione %1; le "
                          "altre modifiche fatte qui restano nell'elenco, non ancora salvate.")
               .arg(other);
}

// Same frame as ContestsTakenIn, for changes recovered from an earlier window. The closing
// sentence speaks of the saved version, so the party is named just at the start.
QString ContestsRecovered(const QList<RowMerge::Contest>& contested, ListKind kind, Party party)
{
    const QString someone = SharingNotices::Someone(party);
    if (isEvent(kind))
        return QStringLiteral("Attenzione: nel frattempo %1 ha salvato modifiche diverse di alcuni "
                              "posti recuperati.\r\n\r\n")
                   .arg(someone) +
               DescribeContests(contested, kind, party) +
               QStringLiteral(
                   "\r\n\r\nL'elenco mostra per questi posti la versione salvata; le altre modifiche "
                   "recuperate sono nell'elenco, non ancora salvate.");
    return QStringLiteral("Attenzione: nel frattempo %1 ha salvato modifiche diverse di alcune "
                          "righe recuperate.\r\n\r\n")
               .arg(someone) +
           DescribeContests(contested, kind, party) +
           QStringLiteral("\r\n\r\nL'elenco mostra per queste righe la versione salvata; le altre modifiche "
                          "recuperate sono nell'elenco, non ancora salvate.");
}

// Lists changes once saved from here that the server no longer has. savedAgain picks the ending:
// already written again by this save, or waiting in the list to be saved.
QString LostChanges(const QList<ListTypes::LostChange>& lost, ListKind kind, bool savedAgain)
{
    constexpr int shownAtMost = 20;
    QStringList lines;
    for (const ListTypes::LostChange& change : lost) {
        // The same limit as in DescribeContests: 22 changes give 20 lines and "... e altre 2
        // modifiche.".
        if (lines.size() == shownAtMost) {
            const qsizetype more = lost.size() - shownAtMost;
            lines.append(more == 1 ? QStringLiteral("... e un'altra modifica.")
                                   : QStringLiteral("... e altre %1 modifiche.").arg(more));
            break;
        }
        // An empty before marks an added row, which can be named just by what it became.
        const QString& named = change.before.isEmpty() ? change.after : change.before;
        if (isEvent(kind)) {
            const QString seat = Rows::SplitBookingRow(named).seat;
            // For an added seat the name comes from this same row, so version finds no rename and
            // gives the booking alone. A seat A1 that became A2 and free reads "«A1»: rinominato
            // «A2» e libero.".
            const QString now = version(change.after, change.deleted, kind, seat);
            lines.append(change.before.isEmpty()
                             ? QStringLiteral("\u00AB%1\u00BB: aggiunto, %2.").arg(seat, now)
                             : QStringLiteral("\u00AB%1\u00BB: %2.").arg(seat, now));
        } else if (change.before.isEmpty()) {
            lines.append(QStringLiteral("\u00AB%1\u00BB: aggiunto.").arg(Rows::Trim(change.after)));
        } else {
            // The old text names the row and the new one follows: "«old»: ora «new».". The deleted
            // case is settled here, hence the false passed to version.
            lines.append(QStringLiteral("\u00AB%1\u00BB: %2.")
                             .arg(Rows::Trim(change.before),
                                  change.deleted
                                      ? QStringLiteral("eliminato")
                                      : QStringLiteral("ora %1").arg(version(change.after, false, kind))));
        }
    }
    const QString what =
        isEvent(kind) ? QStringLiteral("in questo evento") : QStringLiteral("nell'elenco dei posti");
    const QString end = savedAgain
                            ? QStringLiteral("Sono state salvate di nuovo con questo salvataggio.")
                            : QStringLiteral("Sono di nuovo nell'elenco come modifiche non ancora salvate: "
                                             "salvare per registrarle di nuovo.");
    // The rows are appended after arg has run on the opening text, so nothing in them can be
    // replaced.
    return QStringLiteral(
               "Attenzione: sul server non ci sono più alcune modifiche che questa postazione aveva "
               "salvato %1: il server è stato sostituito dal suo server di riserva prima che questo le "
               "ricevesse, oppure è stato ripristinato da una copia precedente. Le modifiche che "
               "mancano sono:\r\n\r\n")
               .arg(what) +
           lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n") + end;
}

QString Replaced(ListKind kind)
{
    const QString list = isEvent(kind) ? QStringLiteral("l'evento") : QStringLiteral("l'elenco dei posti");
    // %1 stands twice in the text, and the single arg fills both places.
    return QStringLiteral(
               "Attenzione: %1 sul server non è più quello caricato qui: il server è stato sostituito dal "
               "suo server di riserva o ripristinato da una copia precedente, e alcune modifiche salvate "
               "da altre postazioni, già mostrate qui, possono non esserci più. L'elenco mostra ora %1 "
               "com'è sul server, con le modifiche fatte qui e non ancora salvate.")
        .arg(list);
}

QString SavingWait()
{
    return QStringLiteral(
        "Il server non ha ancora risposto al salvataggio.\r\n\r\nSi può attendere la risposta, "
        "oppure premere Annulla per interrompere il salvataggio: le modifiche restano comunque "
        "nell'elenco.");
}

// The time is formatted as it stands, without conversion, so recovery.written must already be in
// the time the user should read. Hours have no leading zero: five past nine is "9:05".
QString RecoveryQuestion(const ListSession::Recovery& recovery, ListKind kind)
{
    const QString what = isEvent(kind) ? QStringLiteral("di questo evento") : QStringLiteral("dell'elenco dei posti");
    // Just 1 takes the singular.
    const QString rows = recovery.changedRows == 1 ? QStringLiteral("1 riga modificata")
                                                   : QStringLiteral("%1 righe modificate").arg(recovery.changedRows);
    return QStringLiteral("Su questa postazione sono rimaste modifiche %1 non salvate (%2), lasciate il %3 "
                          "alle %4 da una finestra di Velmora che si è chiusa senza salvarle.\r\n\r\nSi "
                          "vogliono recuperare? Rispondendo No verranno eliminate.")
        .arg(what, rows, recovery.written.toString(QStringLiteral("dd/MM/yyyy")),
             recovery.written.toString(QStringLiteral("H:mm")));
}

QString CloseQuestion(ListKind kind)
{
    return isEvent(kind) ? QStringLiteral("Attenzione: le modifiche fatte a questo evento non sono state "
                                          "salvate.\r\n\r\nChiudere la finestra e scartarle?")
                         : QStringLiteral("Attenzione: le modifiche fatte all'elenco dei posti non sono state "
                                          "salvate.\r\n\r\nChiudere la finestra e scartarle?");
}

// A warning and not a refusal: it tells that the seat has an unsaved change in another window or
// workstation, and that the first save will count.
QString HeldElsewhere(const QString& seat, const ListSession::Hold& hold)
{
    const QString where =
        SharingNotices::Where(hold.thisWorkstation ? Party::OtherWindow : Party::OtherWorkstation, hold.host);
    // The row is read just when the seat was not deleted; an empty person then means it was freed.
    QString what;
    if (hold.deleted)
        what = QStringLiteral("è stato eliminato");
    else if (Rows::SplitBookingRow(hold.row).person.isEmpty())
        what = QStringLiteral("è stato liberato");
    else
        what = QStringLiteral("è stato prenotato a %1").arg(Rows::SplitBookingRow(hold.row).person);
    return QStringLiteral("Attenzione: il posto \u00AB%1\u00BB è in corso di modifica %2, dove %3 senza essere "
                          "ancora salvato. Se lo si cambia anche qui, varrà il primo salvataggio.")
        .arg(seat, where, what);
}

} // namespace SaveDialogue
