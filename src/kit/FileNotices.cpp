/*
 * Turns the failure causes reported by the file and history layers into Italian text for the user.
 * Unreadable builds a whole message: a lead naming the file plus an explanation chosen by cause,
 * or an older fixed text when there is no explanation to add. The Reason overloads and ListReason
 * give only a short phrase without capital or full stop, to be set into a longer sentence, and
 * fall back on the system's own error text. Nothing is kept between calls.
 */
#include "FileNotices.h"

#include <cstring>

namespace {

using Cause = FileStore::ReadFailure::Cause;
using SharingNotices::ListKind;

// The texts every screen gave before the file layer told causes apart: they
// stay for the causes they name.
QString seatListUnreadable()
{
    return QStringLiteral(
        "Attenzione: non è stato possibile leggere l'elenco dei posti (Elenco_Posti.lst).\r\n\r\n"
        "Accertarsi che il file non sia aperto in un altro programma e di avere il permesso di "
        "leggerlo, poi riprovare.");
}

QString archiveUnreadable()
{
    return QStringLiteral(
        "Attenzione: non è stato possibile leggere l'archivio dell'evento. Il file potrebbe essere "
        "stato spostato, eliminato o aperto da un altro programma.");
}

QString lead(ListKind kind, const QString& fileName)
{
    // The seat list's name is part of its text, so fileName matters only for an archive. Neither
    // lead ends in a full stop, because the explanation continues the sentence.
    if (kind == ListKind::SeatList)
        return QStringLiteral(
            "Attenzione: non è stato possibile leggere l'elenco dei posti (Elenco_Posti.lst)");
    return QStringLiteral("Attenzione: non è stato possibile leggere l'archivio dell'evento (%1)")
        .arg(fileName);
}

// Why, and what to do, after the lead; empty for the causes the older texts name.
QString because(ListKind kind, const FileStore::ReadFailure& failure)
{
    // Each explanation starts with a space and "perché", as it is appended directly to the lead.
    // An empty result is a signal to Unreadable, not a message. With no default label, the
    // compiler can warn when a new cause is not handled here.
    switch (failure.cause) {
    case Cause::TextAfterNul:
        return QStringLiteral(
            " perché il file contiene altro testo dopo un carattere nullo: le righe che seguono "
            "quel carattere andrebbero perse al primo salvataggio.\r\n\r\nAprire il file con un "
            "editor di testo ed eliminare il carattere nullo, oppure rimettere nella cartella del "
            "programma una copia di backup del file, poi riprovare.");
    case Cause::Link:
        return QStringLiteral(
            " perché il file è un collegamento a un altro file: Velmora non segue i collegamenti, "
            "per non leggere né scrivere mai fuori dalla cartella del programma.\r\n\r\n"
            "Sostituire il collegamento con una copia del file vero, poi riprovare.");
    case Cause::Special:
        return QStringLiteral(
            " perché non è un file normale ma una cartella o un file speciale del sistema (per "
            "esempio una pipe o un dispositivo).\r\n\r\nSpostare o rinominare ciò che porta "
            "questo nome nella cartella del programma, poi riprovare.");
    case Cause::TooLarge:
        return QStringLiteral(
                   " perché il file è troppo grande: supera %1, il limite dei file che Velmora può "
                   "aprire.\r\n\r\nRimettere nella cartella del programma una copia di backup del "
                   "file, oppure dividere l'elenco in più file, poi riprovare.")
            .arg(FileNotices::SizeText(failure.limit));
    // The older seat list text already tells the user to check the permission to read, so an empty
    // result selects it. The older archive text speaks only of a file moved, deleted or in use, so
    // a denied archive needs an explanation of its own.
    case Cause::Denied:
        if (kind == ListKind::SeatList)
            return {};
        return QStringLiteral(
            " perché non si ha il permesso di leggere il file.\r\n\r\nChiedere a chi amministra "
            "questo computer o la cartella condivisa il permesso di leggere e scrivere i file "
            "della cartella del programma, poi riprovare.");
    case Cause::None:
    case Cause::Missing:
    case Cause::System:
        break;
    }
    return {};
}

} // namespace

namespace FileNotices {

QString Unreadable(ListKind kind, const QString& fileName, const FileStore::ReadFailure& failure)
{
    // The result is never empty: even Cause::None gets the older text for its kind. A missing
    // archive, for example, has no explanation and ends in archiveUnreadable(), while a link gives
    // the lead and the explanation joined.
    const QString cause = because(kind, failure);
    if (!cause.isEmpty())
        return lead(kind, fileName) + cause;
    return kind == ListKind::SeatList ? seatListUnreadable() : archiveUnreadable();
}

QString Reason(const FileStore::ReadFailure& failure)
{
    switch (failure.cause) {
    case Cause::None:
        return {};
    case Cause::Link:
        return QStringLiteral("il file è un collegamento a un altro file");
    case Cause::Special:
        return QStringLiteral("non è un file normale");
    case Cause::TooLarge:
        return QStringLiteral("il file è troppo grande");
    case Cause::TextAfterNul:
        return QStringLiteral("il file contiene altro testo dopo un carattere nullo");
    case Cause::Missing:
    case Cause::Denied:
    case Cause::System:
        break;
    }
    // Missing, Denied and System have no phrase here, so the wording comes from the system and
    // depends on failure.code being filled in. Cause::None has returned before this, so a stale
    // code is not put into words.
    return qt_error_string(failure.code);
}

// Cause in this file means the read failure's enum, hence the local alias for the write causes.
// Link and Special are worded as for reading; keep the two in step.
QString Reason(const FileStore::WriteFailure& failure)
{
    using WriteCause = FileStore::WriteFailure::Cause;
    switch (failure.cause) {
    case WriteCause::None:
        return {};
    case WriteCause::Link:
        return QStringLiteral("il file è un collegamento a un altro file");
    case WriteCause::Special:
        return QStringLiteral("non è un file normale");
    case WriteCause::ReadOnly:
        return QStringLiteral("il file è di sola lettura");
    case WriteCause::LockLost:
        return QStringLiteral("il blocco del file è passato a un'altra postazione");
    case WriteCause::PathTooLong:
        // This limit counts characters and is inserted as it is, whereas the read failure's limit
        // is a size in bytes and goes through SizeText.
        return QStringLiteral("il percorso del file supera i %1 caratteri").arg(failure.limit);
    case WriteCause::NoName:
        return QStringLiteral("non è stato indicato il nome del file");
    case WriteCause::Reserved:
        return QStringLiteral("il nome del file è riservato al programma");
    case WriteCause::NoFolder:
        return QStringLiteral("la cartella non esiste");
    case WriteCause::IsFolder:
        return QStringLiteral("esiste già una cartella con questo nome");
    case WriteCause::System:
        break;
    }
    return qt_error_string(failure.code);
}

QString Reason(const History::WriteFailure& failure)
{
    using HistoryCause = History::WriteFailure::Cause;
    switch (failure.cause) {
    case HistoryCause::None:
        return {};
    case HistoryCause::Link:
        return QStringLiteral("al suo posto c'è un collegamento");
    case HistoryCause::NotAFile:
        return QStringLiteral("al suo posto c'è qualcosa che non è un file");
    case HistoryCause::SealNotOpen:
        return QStringLiteral("il sigillo della cronologia non è aperto");
    case HistoryCause::FileFull:
        // The 4 GB here and in the next case is fixed text, not taken from the failure: a change
        // to the history's limit must be made here too.
        return QStringLiteral("il file della cronologia di questa postazione ha raggiunto 4 GB");
    case HistoryCause::RestoreTooLarge:
        return QStringLiteral("la cronologia supera 4 GB per una postazione");
    case HistoryCause::System:
        break;
    }
    // The code is read as a C errno value, unlike the codes given to qt_error_string, which on
    // Windows are system error codes. strerror answers in the locale's 8-bit encoding, in a buffer
    // a later call may overwrite, so the text is converted to a QString at once.
    return QString::fromLocal8Bit(std::strerror(failure.code));
}

QString ListReason(const FileStore::ReadFailure& failure)
{
    // Only the two causes that concern the content are reworded to speak of the list instead of
    // the file. The others, including None with its empty text, read the same as in Reason.
    switch (failure.cause) {
    case Cause::TooLarge:
        return QStringLiteral("l'elenco è troppo grande");
    case Cause::TextAfterNul:
        return QStringLiteral("l'elenco contiene altro testo dopo un carattere nullo");
    default:
        return Reason(failure);
    }
}

QString SizeText(qint64 bytes)
{
    constexpr double MB = 1024.0 * 1024.0;
    constexpr double GB = 1024.0 * MB;
    // Whole figures: a limit a byte short of 2 GB reads as 2 GB.
    if (bytes >= GB)
        return QStringLiteral("%1 GB").arg(qRound64(double(bytes) / GB));
    // The unit is chosen before rounding: 1572864 bytes are 1.5 MB and read "2 MB", while 1048575
    // bytes stay below the first step and are written out in full as "1048575 byte".
    if (bytes >= MB)
        return QStringLiteral("%1 MB").arg(qRound64(double(bytes) / MB));
    return QStringLiteral("%1 byte").arg(bytes);
}

} // namespace FileNotices
