#pragma once

#include "core/sharing/RowMerge.h"
#include "core/store/ListSession.h"
#include "kit/SharingNotices.h"

#include <QList>
#include <QString>

#include <optional>

/// What a list screen says and asks about its list when other desks share
/// it: the save of "Salva e chiudi" with its six outcomes, and the seats
/// that clash when changes come in from elsewhere. One table of texts for
/// both screens, by the kind of list.
namespace SaveDialogue {

using ListKind = SharingNotices::ListKind;
using Party = SharingNotices::Party;

/// Where the screen goes after a save, and the rows it shows from then on
/// (when they changed).
struct Outcome {
    bool close = false;
    std::optional<RowList> rows;
};

/// Saves shown through list until it is saved or the user stops: asks before
/// creating again a list deleted meanwhile, waits for another desk's save
/// (saying once, with a busy cursor, when that desk seems to have stopped
/// half-way), names the contested seats, and reports a failure (naming the
/// server and the cause when the list is kept on one). party is whoever may
/// have saved meanwhile, as the screen can tell.
Outcome Run(ListSession& list, const RowList& shown, ListKind kind, Party party = Party::OtherWorkstation);

/// A line per contested seat with both versions: bookings ("prenotato a
/// ...", "libero", "eliminato", and the new name of a seat renamed) for an
/// event, named by the seat as loaded; names for the seat list.
QString DescribeContests(const QList<RowMerge::Contest>& contested, ListKind kind,
                         Party party = Party::OtherWorkstation);

/// The warning for seats changed here that another desk has just saved
/// differently (changes taken in while the screen is open).
QString ContestsTakenIn(const QList<RowMerge::Contest>& contested, ListKind kind,
                        Party party = Party::OtherWorkstation);

/// The warning for this desk's saved changes that the list kept no longer
/// has (its server replaced by a standby that had not received them, or
/// restored from an older backup), each named; savedAgain: the save that
/// found them gone wrote them again, else they are back on screen unsaved.
QString LostChanges(const QList<ListTypes::LostChange>& lost, ListKind kind, bool savedAgain);
/// The warning for a list kept that is not a later version of the one
/// loaded, when none of this desk's saves is gone: shown as it is kept now.
QString Replaced(ListKind kind);
/// The text of the wait a save may become (kit/BusyWork).
QString SavingWait();

/// One save through list: on a worker thread while the screen waits
/// (kit/BusyWork) when its store waits on a network, else at once.
ListSession::Saved SaveOnce(ListSession& list, const RowList& shown, const ListSession::SaveOptions& options);

/// The warning for recovered changes that clash with what was saved since.
QString ContestsRecovered(const QList<RowMerge::Contest>& contested, ListKind kind,
                          Party party = Party::OtherWorkstation);

/// The notice of a save lock its holder seems to have left half-way, to be
/// freed in about so many milliseconds.
QString Abandoned(ListKind kind, const QString& holder, int freedInMilliseconds);

/// The question offering changes left by a program that stopped.
QString RecoveryQuestion(const ListSession::Recovery& recovery, ListKind kind);

/// The question of the close box when changes are not saved.
QString CloseQuestion(ListKind kind);

/// The notice before a seat another desk is changing is changed here too.
QString HeldElsewhere(const QString& seat, const ListSession::Hold& hold);
/// The warning before a seat another desk has saved differently since it
/// was loaded here is changed here too (booked, freed or deleted there).
QString ChangedElsewhere(const QString& seat, const RowMerge::Contest& elsewhere,
                         Party party = Party::OtherWorkstation);

/// Every text a save may show for a kind of list, with its placeholders
/// (%1 the holder of the lock, as SharingNotices::Holder words it; %2 the
/// seconds with their noun) as they stand.
struct SaveTexts {
    QString merged;
    QString contested; // the opening; the contested seats and contestedEnd follow
    QString contestedEnd;
    QString gone;
    QString goneKept;
    QString busy;
    QString abandoned;
    QString failed;
};
SaveTexts TextsFor(ListKind kind, Party party = Party::OtherWorkstation);

} // namespace SaveDialogue
