/*
 * Turns list rows into history rows and back, stamps new saves, and decides which entries a look
 * for text finds. A look folds only A-Z and takes one of two paths for each row: over its
 * Windows-1252 bytes, or over its decoded text where the bytes cannot answer. Both paths have to
 * agree on what a word is and where seat and person lie, so a change to one belongs in the other.
 */
#include "HistoryEntry.h"

#include "core/files/Clock.h"
#include "core/files/Cp1252.h"
#include "core/files/Text.h"
#include "core/files/Workstation.h"
#include "core/rows/Rows.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>

#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace History {

namespace {

std::mutex& seamMutex()
{
    static std::mutex mutex;
    return mutex;
}
// Hold seamMutex() for as long as the reference is used; an empty optional means the account's own
// name is looked up.
std::optional<QString>& userSeam()
{
    static std::optional<QString> user;
    return user;
}

// The login the program runs under: the account of its user id, which the
// environment cannot pretend to be another; the environment's name only
// where the account has no name.
QString systemUser()
{
    {
        const std::lock_guard lock(seamMutex());
        if (userSeam())
            return *userSeam();
    }
    // sysconf gives -1 where the system sets no limit, so 16384 bytes stand in. Should the buffer
    // still be too small, getpwuid_r reports an error and the environment's names are tried.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    for (const char* name : {"USER", "LOGNAME", "USERNAME"})
        if (const QString value = qEnvironmentVariable(name); !value.isEmpty())
            return value;
    return QStringLiteral("?");
}

// A-Z become a-z; nothing else changes, as the list's own search folds.
QString foldAZ(QStringView text)
{
    QString folded = text.toString();
    for (QChar& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return folded;
}

bool wordChar(QChar c)
{
    return c.isLetterOrNumber();
}

// folded occurs in name as whole words: nothing of a word before or after it.
bool namesWords(const QString& name, const QString& folded)
{
    const QString in = foldAZ(name);
    // Moving on by one finds a later whole word: for "12" in "120 12" the hit at 0 fails on the 0
    // after it, and the hit at 4 ends the name and counts. folded must not be empty, as its front
    // and back are read; Matches returns before that.
    for (qsizetype at = in.indexOf(folded); at >= 0; at = in.indexOf(folded, at + 1)) {
        const qsizetype end = at + folded.size();
        // An edge is asked about only where the text itself has a letter or digit there: "(a" is
        // found in "x(a", since its bracket joins no word.
        const bool startOk = at == 0 || !wordChar(in[at - 1]) || !wordChar(folded.front());
        const bool endOk = end == in.size() || !wordChar(in[end]) || !wordChar(folded.back());
        if (startOk && endOk)
            return true;
    }
    return false;
}

} // namespace

bool IsWholeList(Kind kind)
{
    return kind == Kind::Cleared || kind == Kind::Imported || kind == Kind::Numbered;
}

Row Row::Of(const RowList& list, int position)
{
    const RowList::Row row = list.rowAt(position);
    Row made;
    made.bytes = row.bytes.toByteArray();
    if (row.exact)
        made.exact = *row.exact;
    return made;
}

QString Row::text() const
{
    return exact ? *exact : Cp1252::Decode(bytes);
}

void Row::appendTo(RowList& list) const
{
    // The exact text goes first, because the bytes cannot carry all its characters.
    if (exact)
        list.append(*exact);
    else
        list.appendBytes(bytes);
}

Desk Desk::This()
{
    return {Workstation::HostName(), systemUser()};
}

QDateTime SaveStamp::when() const
{
    return QDateTime::fromMSecsSinceEpoch(utcMilliseconds, Qt::OffsetFromUTC, utcOffsetSeconds);
}

SaveStamp NewStamp(const Desk& desk, const QString& listName)
{
    SaveStamp stamp;
    // 0 stands for no save in parent, so it is drawn again.
    do {
        stamp.id = QRandomGenerator::system()->generate64();
    } while (stamp.id == 0);
    const Clock::Reading now = Clock::NowReading();
    stamp.utcMilliseconds = now.utcMilliseconds;
    stamp.utcOffsetSeconds = now.utcOffsetSeconds;
    stamp.host = desk.host;
    stamp.user = desk.user;
    stamp.list = listName;
    return stamp;
}

Fields FieldsOf(const Row& row)
{
    const Rows::BookingFields fields = Rows::SplitBookingRow(row.text());
    return {fields.seat, fields.person, fields.phone};
}

namespace {

inline char foldByte(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Whether the byte, as a Windows-1252 character, is a letter or a digit.
bool wordByte(char c)
{
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> made{};
        for (int b = 0; b < 256; ++b)
            made[size_t(b)] = QChar(Cp1252::CharOf(uchar(b))).isLetterOrNumber();
        return made;
    }();
    // The cast matters: a plain char may be signed, and a byte from 0x80 up would then index
    // before the table.
    return table[uchar(c)];
}

// Where folded (A-Z folded already) occurs in bytes, A-Z folded, from at on.
qsizetype foldedIndex(QByteArrayView bytes, QByteArrayView folded, qsizetype at)
{
    for (qsizetype i = at; i + folded.size() <= bytes.size(); ++i) {
        qsizetype k = 0;
        while (k < folded.size() && foldByte(bytes[i + k]) == folded[k])
            ++k;
        if (k == folded.size())
            return i;
    }
    return -1;
}

bool bytesNameWords(QByteArrayView name, QByteArrayView folded)
{
    for (qsizetype at = foldedIndex(name, folded, 0); at >= 0; at = foldedIndex(name, folded, at + 1)) {
        const qsizetype end = at + folded.size();
        const bool startOk = at == 0 || !wordByte(name[at - 1]) || !wordByte(folded.front());
        const bool endOk = end == name.size() || !wordByte(name[end]) || !wordByte(folded.back());
        if (startOk && endOk)
            return true;
    }
    return false;
}

} // namespace

bool Matches(const Entry& entry, const QString& text, bool seatList)
{
    const QString folded = foldAZ(Rows::Trim(text));
    if (folded.isEmpty())
        return true;
    // A look whose every character the code page holds reads the rows' own
    // bytes (a look through a history of a million entries is mostly this).
    const QByteArray bytes = Cp1252::Encode(folded);
    // A character the code page lacks does not survive encoding and decoding, so the two differ
    // and the rows are compared as text.
    const bool byBytes = Cp1252::Decode(bytes) == folded;
    const auto rowMatches = [&](const std::optional<Row>& row) {
        if (!row)
            return false;
        if (byBytes && !row->exact) {
            const QByteArrayView all(row->bytes);
            if (seatList)
                return bytesNameWords(Text::TrimBytes(all), bytes);
            // The seat is the first 50 bytes and the person up to 30 bytes from 52: a row of 60
            // bytes gives a person of 8, one of 52 or fewer gives none. These places must match
            // what Rows::SplitBookingRow cuts for the text path.
            const QByteArrayView seat = Text::TrimBytes(all.first(std::min<qsizetype>(all.size(), 50)));
            const QByteArrayView person =
                all.size() > 52 ? Text::TrimBytes(all.sliced(52, std::min<qsizetype>(all.size() - 52, 30)))
                                : QByteArrayView();
            return bytesNameWords(seat, bytes) || foldedIndex(person, bytes, 0) >= 0;
        }
        if (seatList)
            return namesWords(Rows::Trim(row->text()), folded);
        const Fields fields = FieldsOf(*row);
        return namesWords(fields.seat, folded) || foldAZ(fields.person).contains(folded);
    };
    // Either side is enough, so a renamed seat is found by its old and its new name.
    for (const Seat& seat : entry.seats)
        if (rowMatches(seat.before) || rowMatches(seat.after))
            return true;
    return false;
}

namespace Seam {
void SetUser(std::optional<QString> user)
{
    const std::lock_guard lock(seamMutex());
    userSeam() = std::move(user);
}
} // namespace Seam

} // namespace History
