#pragma once

#include "core/files/FileStore.h"
#include "core/files/ProgramFolder.h"
#include "core/files/Text.h"
#include "core/rows/RowList.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstring>
#include <optional>

/// Seat rows, booking rows and the list files that hold them.
namespace Rows {

// The booking row, field after field: the seat, two blanks, the person,
// two blanks and "Tel. ", the phone; every reader and writer of a row takes
// its places from here.
inline constexpr int SeatWidth = 50;
inline constexpr int PersonWidth = 30;
inline constexpr int PhoneWidth = 30;
inline constexpr char BeforePerson[] = "  ";
inline constexpr char BeforePhone[] = "  Tel. ";
inline constexpr int PersonOffset = SeatWidth + int(sizeof BeforePerson) - 1;
inline constexpr int PhoneOffset = PersonOffset + PersonWidth + int(sizeof BeforePhone) - 1;
inline constexpr int BookingRowWidth = PhoneOffset + PhoneWidth;
static_assert(PersonOffset == 52 && PhoneOffset == 89 && BookingRowWidth == 119, "the archives' row layout");
inline constexpr int MaxPathLength = 259;

/// A line of a Windows-1252 file trimmed as its row would be (Text::TrimBytes).
inline QByteArrayView TrimLine(QByteArrayView line)
{
    return Text::TrimBytes(line);
}

/// Removes every character up to U+0020 from both ends (a no-break space stays).
inline QString Trim(QStringView text)
{
    return Text::Trim(text);
}
/// Trims, turns every control character (C0, DEL, C1) into a space and trims
/// again, then pads with spaces or cuts to exactly width characters.
QString Fit(QStringView text, int width);

QString MakeSeatRow(const QString& seat);
/// Whether a typed seat name is blank once fitted: nothing but blanks and
/// control characters, which the row would turn into spaces. A booking row
/// with a blank seat would begin with blanks and load back with its fields
/// shifted, so the dialogs refuse such a name as they refuse an empty one.
bool IsBlankSeat(const QString& typed);
/// The booking row, or the free-seat row (telephone dropped) when the
/// fitted person is blank. Always 119 characters.
QString MakeBookingRow(const QString& seat, const QString& person, const QString& phone);
/// The same for a seat the operator left as it was: the seat field of row
/// (its first 50 characters) is kept as it stands, bytes the control-character
/// rule would blank included, so booking never renames a seat.
QString MakeBookingRowOnSeatOf(QStringView row, const QString& person, const QString& phone);

struct BookingFields {
    QString seat;
    QString person;
    QString phone;
};
/// Reads the three fields of any row shape at their fixed positions.
BookingFields SplitBookingRow(QStringView row);
/// A row is booked when its person field is not blank.
bool IsBooked(QStringView row);
/// The same test on a row's Windows-1252 bytes (a byte is a character);
/// inline, since a summary makes it once for every row.
inline bool IsBooked(QByteArrayView row)
{
    const qsizetype end = row.size() < PersonOffset + PersonWidth ? row.size() : PersonOffset + PersonWidth;
    for (qsizetype i = PersonOffset; i < end; ++i)
        if (static_cast<unsigned char>(row[i]) > 0x20)
            return true;
    return false;
}

/// The folder of the running executable, ending with '/' (see ProgramFolder).
inline QString ProgramFolder()
{
    return ::ProgramFolder::Path();
}
inline void SetProgramFolderForTesting(const QString& folder)
{
    ::ProgramFolder::SetForTesting(folder);
}

/// Loads a list file: byte-order mark detection (UTF-8, UTF-16 LE/BE),
/// otherwise Windows-1252; CR LF, LF and CR end lines; a NUL ends the text,
/// and only more NULs may follow it (anything else makes the file
/// unreadable, so a save can never drop the rows after it); every line
/// trimmed. Links and special files are refused. Nothing is returned on
/// failure, and failure, when given, receives why. A Windows-1252 file is
/// read once into one buffer that keeps the rows (see RowList).
std::optional<RowList> LoadRows(const QString& path, FileStore::ReadFailure* failure = nullptr);

/// The most bytes LoadRows takes.
qint64 MaxListBytes();

/// Whether LoadRows would refuse the file at path for what it is, without
/// reading it: missing, a link, a special file, too large, or not to be
/// opened. Text after a NUL shows only when the file is read.
FileStore::ReadFailure CheckListFile(const QString& path);

/// Rows of Windows-1252 bytes held in memory (a list read from a server),
/// checked and trimmed as LoadRows checks and trims a file's: CR LF, LF and
/// CR end rows, a NUL ends the text and only more NULs may follow it. The
/// bytes are Windows-1252 whatever they start with (no byte-order mark is
/// looked for), and the list is no file's content (isSource() is false).
/// Refused bytes give failure TooLarge (limit, as for a file) or TextAfterNul.
std::optional<RowList> LoadRowsFromBytes(QByteArray bytes, FileStore::ReadFailure* failure = nullptr);

/// Writes every row in Windows-1252 followed by CR LF. The file is replaced
/// only once everything was written, so a failed save leaves the old file.
/// A first row whose bytes would read as a byte-order mark is written after
/// one space, so the file always loads back as the same rows. A path longer
/// than MaxPathLength is refused (PathTooLong).
bool SaveRows(const QString& path, const RowList& rows, FileStore::WriteFailure* failure = nullptr);
inline bool SaveRows(const QString& path, const QStringList& rows, FileStore::WriteFailure* failure = nullptr)
{
    return SaveRows(path, RowList(rows), failure);
}

/// Creates a new empty file; fails if anything already stands at path, so
/// two workstations can never truncate each other's file.
bool CreateNewEmptyFile(const QString& path, FileStore::WriteFailure* failure = nullptr);

} // namespace Rows
