/*
 * Saves a row list to a file that several workstations share, without overwriting what another one
 * wrote meanwhile. Save takes a lock beside the file, compares the disk with the rows the caller
 * once loaded, and writes directly when they agree. Otherwise it merges loaded, shown and disk
 * rows, and writes the merge only if no row is contested. The lock object lives until Save
 * returns, so comparison and write happen under one lock. DiskWatch and ChangedElsewhere look for
 * another workstation's changes without locking or writing, and DescribeContests words contests
 * for the user.
 */
#include "SharedSave.h"

#include "core/Cp1252.h"
#include "core/FileStore.h"
#include "core/Rows.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <atomic>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int EmptyLockMilliseconds = 1000;
// While this is off, Save writes without lock or comparison and replaces whatever is on the disk.
std::atomic<bool> s_checkEnabled{true};

// Blank means any character up to 0x20, so tabs and control characters count too. The result is a
// view into row and must not outlive it.
QStringView withoutTrailingBlanks(QStringView row)
{
    qsizetype end = row.size();
    while (end > 0 && row.at(end - 1).unicode() <= 0x20)
        --end;
    return row.left(end);
}

// Compares one raw line with one row without building a string. Windows-1252 uses one byte per
// character, so after trimming both ends the lengths must agree before the bytes are decoded one
// by one.
bool lineHolds(const char* data, qsizetype size, QStringView row)
{
    const QByteArrayView line = Rows::TrimLine(QByteArrayView(data, size));
    qsizetype rb = 0;
    qsizetype re = row.size();
    while (rb < re && row.at(rb).unicode() <= 0x20)
        ++rb;
    while (re > rb && row.at(re - 1).unicode() <= 0x20)
        --re;
    if (line.size() != re - rb)
        return false;
    for (qsizetype i = 0; i < line.size(); ++i)
        if (Cp1252::CharOf(static_cast<unsigned char>(line[i])) != row.at(rb + i).unicode())
            return false;
    return true;
}

// Whether the file still holds the rows, read the way the loader reads a
// plain Windows-1252 file but without building a row list, in one reused
// buffer: the common case of a save costs one pass over the file. Anything
// unusual (a byte-order mark, a NUL) answers no, and the caller loads the
// file properly.
class RowMatcher {
public:
    explicit RowMatcher(const QStringList& rows) : m_rows(rows) {}

    // Takes the file in pieces cut anywhere; false means a mismatch and ends the comparison. For
    // example, "A\r" followed by "\nB" checks A at once, skips the LF and keeps B pending until
    // finish.
    bool feed(const char* data, qsizetype size)
    {
        if (std::memchr(data, 0, size_t(size)))
            return false;
        qsizetype i = 0;
        if (m_skipLf && size > 0) {
            m_skipLf = false;
            if (data[0] == '\n')
                i = 1;
        }
        for (;;) {
            qsizetype end = i;
            while (end < size && data[end] != '\r' && data[end] != '\n')
                ++end;
            if (end == size) {
                // The unfinished line is copied, since the caller reuses its buffer for the next
                // piece.
                m_pending.append(data + i, size - i);
                return true;
            }
            if (!line(data + i, end - i))
                return false;
            if (data[end] == '\r') {
                if (end + 1 == size)
                    m_skipLf = true; // the LF may open the next piece
                else if (data[end + 1] == '\n')
                    ++end;
            }
            i = end + 1;
        }
    }

    // A last line without a line break still counts, while a break at the very end adds no empty
    // row. The pending line goes first because checking it advances m_row, which must then equal
    // the row count: a file that ends early is a mismatch.
    bool finish() { return (m_pending.isEmpty() || line(nullptr, 0)) && m_row == m_rows.size(); }

private:
    bool line(const char* data, qsizetype size)
    {
        if (m_row == m_rows.size())
            return false;
        bool holds;
        if (m_pending.isEmpty()) {
            holds = lineHolds(data, size, m_rows.at(m_row));
        } else {
            m_pending.append(data, size);
            holds = lineHolds(m_pending.constData(), m_pending.size(), m_rows.at(m_row));
            m_pending.clear();
        }
        ++m_row;
        return holds;
    }

    // Held by reference, so the list must outlive the matcher.
    const QStringList& m_rows;
    QByteArray m_pending;
    qsizetype m_row = 0;
    bool m_skipLf = false;
};

bool fileHolds(const QString& path, const QStringList& rows)
{
    FileStore::Reader file;
    if (!file.open(path))
        return false;
    static thread_local std::vector<char> buffer(256 * 1024);
    RowMatcher matcher(rows);
    bool first = true;
    for (;;) {
        const qint64 got = file.read(buffer.data(), qint64(buffer.size()));
        if (got < 0)
            return false;
        if (got == 0)
            return matcher.finish();
        const QByteArrayView piece(buffer.data(), got);
        // Only the first piece can carry a byte-order mark. If it is under three bytes and starts
        // with EF, the mark may be cut in two, so the answer is no as well.
        if (first && (piece.startsWith("\xEF\xBB\xBF") || piece.startsWith("\xFF\xFE") ||
                      piece.startsWith("\xFE\xFF") || (got < 3 && piece.startsWith("\xEF"))))
            return false;
        first = false;
        if (!matcher.feed(piece.data(), piece.size()))
            return false;
    }
}

// True for a file at least a second old and, with onlyWhenEmpty, of size zero. A modification time
// ahead of this clock gives a negative age, so such a file is not taken as left over.
bool leftOver(const QString& path, bool onlyWhenEmpty)
{
    const QFileInfo info(path);
    return info.exists() && (!onlyWhenEmpty || info.size() == 0) &&
           info.lastModified().msecsTo(QDateTime::currentDateTime()) >= EmptyLockMilliseconds;
}

SharedSave::Result failed(const QString& error)
{
    SharedSave::Result result;
    result.outcome = SharedSave::Outcome::Failed;
    result.error = error;
    return result;
}

// The written rows come back as loaded too, giving the caller the right base for its next save.
SharedSave::Result write(const QString& path, const QStringList& rows, SharedSave::Outcome outcome)
{
    QString error;
    if (!Rows::SaveRows(path, rows, &error))
        return failed(error);
    SharedSave::Result result;
    result.outcome = outcome;
    result.rows = rows;
    result.loaded = rows;
    return result;
}

QString version(const QString& row, bool deleted, SharedSave::RowKind kind)
{
    if (deleted)
        return QStringLiteral("eliminato");
    if (kind == SharedSave::RowKind::SeatName)
        return QStringLiteral("\u00AB%1\u00BB").arg(Rows::Trim(row));
    const Rows::BookingFields fields = Rows::SplitBookingRow(row);
    if (fields.person.isEmpty())
        return QStringLiteral("libero");
    return QStringLiteral("prenotato a %1").arg(fields.person);
}

} // namespace

namespace SharedSave {

QString LockPath(const QString& dataPath)
{
    // Short enough that the lock's own helper file (".rmlock" appended while
    // a stale lock is taken over) still keeps within the side-file length.
    return FileStore::SideFilePath(dataPath, u".lk");
}

bool SameRows(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (withoutTrailingBlanks(a.at(i)) != withoutTrailingBlanks(b.at(i)))
            return false;
    return true;
}

Result Save(const Request& request)
{
    if (!s_checkEnabled)
        return write(request.path, request.shown, Outcome::Saved);

    if (FileStore::Faults::Hit(FileStore::Faults::Operation::Lock))
        return failed(QStringLiteral("blocco non ottenuto"));
    QLockFile lock(LockPath(request.path));
    lock.setStaleLockTime(StaleLockMilliseconds);
    // Short steps: another workstation's save is over in a moment.
    QDeadlineTimer deadline(LockWaitMilliseconds);
    // tryLock(0) returns at once, so this loop does the waiting and can clear left-over files
    // between tries.
    while (!lock.tryLock(0)) {
        // Only a lock held by another process is worth waiting for; an error such as missing write
        // permission ends the save at once.
        if (lock.error() != QLockFile::LockFailedError)
            return failed(QStringLiteral("blocco non creato"));
        // A workstation stopped between creating the lock and writing who
        // holds it leaves it empty, which only its age would free after the
        // stale time; a lock being taken is filled at once, so one still
        // empty after a second was left over.
        // Likewise the lock's helper file, held only while a stale lock is
        // taken over.
        if (leftOver(lock.fileName(), true) && lock.removeStaleLockFile())
            continue;
        const QString helper = lock.fileName() + QStringLiteral(".rmlock");
        if (leftOver(helper, false))
            QFile::remove(helper);
        // Tested after a try, so the lock is asked for at least once however short the wait.
        if (deadline.hasExpired()) {
            Result result;
            result.outcome = Outcome::Busy;
            qint64 pid = 0;
            QString application;
            if (!lock.getLockInfo(&pid, &result.holder, &application) || result.holder.isEmpty())
                result.holder = QStringLiteral("un'altra postazione");
            return result;
        }
        QThread::msleep(10);
    }

    // Stays empty when the file is missing now and was missing at load time; the comparison below
    // then sees a file with no rows.
    QStringList onDisk;
    if (FileStore::Exists(request.path)) {
        // A no here is not yet a difference: a file with a byte-order mark fails this test and may
        // still prove equal in SameRows below.
        if (fileHolds(request.path, request.loaded))
            return write(request.path, request.shown, Outcome::Saved);
        QString error;
        std::optional<QStringList> rows = Rows::LoadRows(request.path, &error);
        // Going on without the disk's rows would replace contents that were never compared.
        if (!rows)
            return failed(error);
        onDisk = std::move(*rows);
    } else if (request.loadedExisted && !request.recreate) {
        // The file was there at load time and is gone now. Nothing is written, so a deletion made
        // elsewhere is not undone unless the caller asks for recreate.
        Result result;
        result.outcome = Outcome::Gone;
        result.rows = request.shown;
        result.loaded = request.loaded;
        return result;
    } else if (request.recreate) {
        return write(request.path, request.shown, Outcome::Saved);
    }

    if (SameRows(onDisk, request.loaded))
        return write(request.path, request.shown, Outcome::Saved);

    // The loaded rows are the common ancestor, which lets the merge tell a row changed on one side
    // from a row changed on both.
    RowList base;
    base.setRows(request.loaded);
    RowList mine;
    mine.setRows(request.shown);
    RowList theirs;
    theirs.setRows(onDisk);
    RowMerge::Result merged = RowMerge::Merge(base, mine, theirs);
    // Nothing is written while a row is contested. The disk's rows are returned as loaded, so a
    // later save based on them merges only against changes made after this read.
    if (!merged.contested.isEmpty()) {
        Result result;
        result.outcome = Outcome::Contested;
        result.rows = std::move(merged.rows);
        result.loaded = std::move(onDisk);
        result.contested = std::move(merged.contested);
        return result;
    }
    return write(request.path, merged.rows, Outcome::Merged);
}

// Lists at most 20 contests: 25 give 20 lines and a closing one for the other 5, while exactly 20
// give no closing line.
QString DescribeContests(const QList<RowMerge::Contest>& contested, RowKind kind)
{
    constexpr int shownAtMost = 20;
    QStringList lines;
    for (const RowMerge::Contest& contest : contested) {
        if (lines.size() == shownAtMost) {
            lines.append(QStringLiteral("... e altri %1 posti.").arg(contested.size() - shownAtMost));
            break;
        }
        // When this side deleted the row, the other side's text names the seat.
        const QString& named = contest.mineDeleted ? contest.theirs : contest.mine;
        const QString seat = kind == RowKind::Booking ? Rows::SplitBookingRow(named).seat : Rows::Trim(named);
        // The texts are passed to one arg call, which fills its places in a single pass, so a "%2"
        // inside a seat or person name is not replaced.
        if (kind == RowKind::Booking)
            lines.append(QStringLiteral("\u00AB%1\u00BB: qui %2, sull'altra postazione %3.")
                             .arg(seat, version(contest.mine, contest.mineDeleted, kind),
                                  version(contest.theirs, contest.theirsDeleted, kind)));
        else
            lines.append(QStringLiteral("Riga %1: qui %2, sull'altra postazione %3.")
                             .arg(contest.position + 1)
                             .arg(version(contest.mine, contest.mineDeleted, kind),
                                  version(contest.theirs, contest.theirsDeleted, kind)));
    }
    return lines.join(QStringLiteral("\r\n"));
}

void DiskWatch::start(const QString& path, const QStringList& loaded)
{
    m_path = path;
    m_rows = loaded;
    m_stamp = stamp();
}

// A file that cannot be examined gives "-", so its vanishing or coming back counts as a change
// too.
QByteArray DiskWatch::stamp() const
{
    struct stat info {};
    if (::lstat(QFile::encodeName(m_path).constData(), &info) != 0)
        return QByteArray("-");
    // A save replaces the file, so its identity changes even where times are coarse.
    return QByteArray::number(qulonglong(info.st_ino)) + ' ' + QByteArray::number(qlonglong(info.st_size)) +
           ' ' + QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(info.st_mtim.tv_nsec)) + ' ' +
           QByteArray::number(qlonglong(info.st_ctim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(info.st_ctim.tv_nsec));
}

// Reloads only when the stamp has changed. The stamp is taken before loading, so a save that lands
// during the load shows up at the next call. If loading fails, the earlier rows stay. The
// reference is to the member, whose contents a later call may replace.
const QStringList& DiskWatch::rows()
{
    const QByteArray now = stamp();
    if (now != m_stamp) {
        m_stamp = now;
        if (std::optional<QStringList> rows = Rows::LoadRows(m_path))
            m_rows = std::move(*rows);
    }
    return m_rows;
}

// Runs a merge in memory to learn whether another workstation changed the row at position. Gives
// nothing when position is outside shown or the disk still equals loaded.
std::optional<RowMerge::Contest> ChangedElsewhere(const QStringList& loaded, const QStringList& shown,
                                                  int position, const QStringList& onDisk)
{
    if (position < 0 || position >= shown.size() || SameRows(loaded, onDisk))
        return std::nullopt;
    // Any change of this screen's own at the row makes the merge report the
    // other workstation's change there, if it made one.
    QStringList probe = shown;
    probe[position] = QStringLiteral("\u0001") + shown.at(position);
    RowList base;
    base.setRows(loaded);
    RowList mine;
    mine.setRows(probe);
    RowList theirs;
    theirs.setRows(onDisk);
    const RowMerge::Result merged = RowMerge::Merge(base, mine, theirs);
    // Other rows may be contested as well, so the wanted one is recognised by its marked text.
    for (const RowMerge::Contest& contest : merged.contested)
        if (!contest.mineDeleted && contest.mine == probe.at(position)) {
            RowMerge::Contest found = contest;
            // Puts back the row as shown, so the marker does not reach the caller.
            found.mine = shown.at(position);
            return found;
        }
    return std::nullopt;
}

namespace Seam {
void SetCheckEnabled(bool enabled)
{
    s_checkEnabled = enabled;
}
} // namespace Seam

} // namespace SharedSave
