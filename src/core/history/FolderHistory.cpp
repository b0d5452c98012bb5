/*
 * Keeps a list's save history in side files beside it. FolderLog::begin() fingerprints the rows,
 * opens the seal, appends the framed entries and then marks the save pending. landed() finishes
 * that same save through the SealFile carried in Pending, so the descriptor and the seal's state
 * pass from one call to the other. Seal changes go through SealFile::write(), which edits a copy
 * of the state and puts it on disk with a higher counter. FolderRestore chains saves made
 * elsewhere through m_last and m_earlier, so its finish() belongs after the last add(). Failures
 * are handed back through WriteFailure.
 */
#include "FolderHistory.h"

#include "core/files/FileStore.h"
#include "core/history/HistoryFrames.h"
#include "core/history/HistoryRecords.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace History {

namespace {

constexpr char FileSuffix[] = ".hi";
constexpr char SealSuffix[] = ".hs";
constexpr char SealMagic[] = "VLMSEAL1";
constexpr qsizetype SealMagicSize = 8;
// Its counter, the save landed and the one pending with their fingerprints,
// the saves landed before, and a checksum.
constexpr qsizetype SlotSize = 8 * (5 + Seal::Earlier + 1);
// With Earlier at 16 a slot is 8 * 22 = 176 bytes, so the seal is 8 + 2 * 176 = 360 bytes, with
// its slots at offsets 8 and 184. Changing Earlier changes this layout, and seals already on disk
// would no longer be read.
constexpr qsizetype SealSize = SealMagicSize + 2 * SlotSize;

std::mutex& seamMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::function<bool(int)>& afterStep()
{
    static std::function<bool(int)> hook;
    return hook;
}
// False: a test stops the save here, as if the desk were killed.
bool goOn(int step)
{
    std::function<bool(int)> hook;
    {
        // The hook is copied under the lock and called after it is released, so a hook may itself
        // call SetAfterStep() without deadlocking on this mutex.
        const std::lock_guard lock(seamMutex());
        hook = afterStep();
    }
    return !hook || hook(step);
}

// Case folding gives "DESK" and "desk" the same tag. Three bytes of the digest make six hex
// digits, so two different names could share a tag, and with it a file.
QString hostTag(const QString& host)
{
    const QByteArray digest =
        QCryptographicHash::hash(host.toCaseFolded().toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(3).toHex());
}

// Returns false whatever happens, so a caller can record the cause and leave in one return
// statement. A null failure is allowed: the cause is then dropped.
bool fail(WriteFailure* failure, WriteFailure::Cause cause, int code = 0)
{
    if (failure)
        *failure = {cause, code};
    return false;
}

bool failSystem(WriteFailure* failure, int code)
{
    return fail(failure, WriteFailure::Cause::System, code);
}

// A side file opened without following a link or waiting on a FIFO, and
// refused unless it is a regular file.
int openSide(const QString& path, int flags, WriteFailure* failure, struct stat* info)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = FileStore::Retry(
        [&] { return ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666); });
    if (fd < 0) {
        // O_NOFOLLOW makes open() fail with ELOOP when the last part of the path is a link, which
        // gets a cause of its own; other refusals keep their errno.
        if (errno == ELOOP)
            fail(failure, WriteFailure::Cause::Link);
        else
            failSystem(failure, errno);
        return -1;
    }
    if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        ::close(fd);
        fail(failure, WriteFailure::Cause::NotAFile);
        return -1;
    }
    return fd;
}

// With at below 0 the bytes go where the descriptor writes, which is the end for the history files
// opened with O_APPEND. Otherwise they go to the given offset. The seal is opened without O_APPEND
// because Linux's pwrite() would then ignore the offset and append.
bool writeAll(int fd, QByteArrayView bytes, qint64 at = -1)
{
    while (!bytes.isEmpty()) {
        const ssize_t done = FileStore::Retry([&] {
            return at < 0 ? ::write(fd, bytes.data(), size_t(bytes.size()))
                          : ::pwrite(fd, bytes.data(), size_t(bytes.size()), at);
        });
        if (done <= 0)
            return false;
        // A write may take only part of the bytes: the rest is tried again, with the offset moved
        // on by as much.
        bytes = bytes.sliced(done);
        if (at >= 0)
            at += done;
    }
    return true;
}

// Returns how many bytes were read. A count below size means the end of the file or an error, so
// callers compare it with the size they need.
qint64 readAt(int fd, char* data, qint64 size, qint64 at)
{
    qint64 filled = 0;
    while (filled < size) {
        const ssize_t got =
            FileStore::Retry([&] { return ::pread(fd, data + filled, size_t(size - filled), at + filled); });
        if (got <= 0)
            break;
        filled += got;
    }
    return filled;
}

// --- the seal ----------------------------------------------------------------

QByteArray slotBytes(const Seal& seal)
{
    // The order here is the format slotOf() reads: five numbers, then 16 earlier ids with 0 in the
    // unused places, then at offset 168 the checksum of the 168 bytes before it.
    QByteArray slot;
    for (const quint64 value :
         {seal.sequence, seal.landed, seal.landedFingerprint, seal.pending, seal.pendingFingerprint})
        Records::PutU64(slot, value);
    for (int k = 0; k < Seal::Earlier; ++k)
        Records::PutU64(slot, size_t(k) < seal.earlier.size() ? seal.earlier[size_t(k)] : 0);
    Records::PutU64(slot, Records::Checksum(slot));
    return slot;
}

// Expects exactly SlotSize bytes. The checksum is compared before any field is read, so a slot
// torn by an interrupted write gives nothing rather than mixed values.
std::optional<Seal> slotOf(QByteArrayView bytes)
{
    const qsizetype summed = SlotSize - 8;
    if (Records::Checksum(bytes.first(summed)) != qFromLittleEndian<quint64>(bytes.data() + summed))
        return std::nullopt;
    Seal seal;
    // These pointers must stand in the order slotBytes() writes the values.
    quint64* fields[] = {&seal.sequence, &seal.landed, &seal.landedFingerprint, &seal.pending,
                         &seal.pendingFingerprint};
    for (int k = 0; k < 5; ++k)
        *fields[k] = qFromLittleEndian<quint64>(bytes.data() + 8 * k);
    for (int k = 0; k < Seal::Earlier; ++k)
        if (const quint64 id = qFromLittleEndian<quint64>(bytes.data() + 8 * (5 + k)); id != 0)
            seal.earlier.push_back(id);
    // SealFile::write() raises the counter before writing, so a slot it wrote starts at 1 and 0
    // marks one that was never written.
    if (seal.sequence == 0)
        return std::nullopt;
    return seal;
}

struct SealSlots {
    std::optional<Seal> newest;
    int newestSlot = -1;
};

// Picks the sound slot with the higher counter. With counters 6 and 7 the second is taken; if its
// checksum fails, the state at 6 still stands. Equal counters, as in a seal just made whole, leave
// slot 0 chosen.
SealSlots readSlots(int fd)
{
    SealSlots found;
    char bytes[SealSize];
    if (readAt(fd, bytes, SealSize, 0) != SealSize || std::memcmp(bytes, SealMagic, SealMagicSize) != 0)
        return found;
    for (int slot = 0; slot < 2; ++slot) {
        const std::optional<Seal> seal =
            slotOf(QByteArrayView(bytes + SealMagicSize + slot * SlotSize, SlotSize));
        if (seal && (!found.newest || seal->sequence > found.newest->sequence)) {
            found.newest = seal;
            found.newestSlot = slot;
        }
    }
    return found;
}

} // namespace

// The seal open for a save: what it says, and the slot written last.
class SealFile {
public:
    ~SealFile() { close(); }

    // Creates the seal when there is none. An empty, short or unreadable one still opens, but with
    // no state, which makes the next write() rebuild it whole.
    bool open(const QString& listPath, WriteFailure* failure)
    {
        m_path = Folder::SealPath(listPath);
        struct stat info {};
        m_fd = openSide(m_path, O_RDWR | O_CREAT, failure, &info);
        if (m_fd < 0)
            return false;
        const SealSlots found = info.st_size >= SealSize ? readSlots(m_fd) : SealSlots();
        m_state = found.newest;
        m_newestSlot = found.newestSlot;
        return true;
    }
    const std::optional<Seal>& state() const { return m_state; }

    // The seal made from what it says by change, written over the older slot.
    bool write(const std::function<void(Seal&)>& change, WriteFailure* failure)
    {
        if (m_fd < 0)
            return fail(failure, WriteFailure::Cause::SealNotOpen);
        // The change is made on a copy, and m_state takes it over only once it is written, so a
        // failed write leaves state() at what was there before.
        Seal seal = m_state.value_or(Seal());
        change(seal);
        ++seal.sequence;
        bool written = false;
        if (!m_state) {
            // A seal new or past reading: made whole, this state in both slots.
            QByteArray whole(SealMagic, SealMagicSize);
            whole += slotBytes(seal);
            whole += slotBytes(seal);
            written = writeAll(m_fd, whole, 0);
            m_newestSlot = 0;
        } else {
            // Flips between 0 and 1, so the slot holding the current state is not the one being
            // overwritten. From slot 0 the next write goes to slot 1, at offset 8 + 176 = 184.
            m_newestSlot = 1 - m_newestSlot;
            written = writeAll(m_fd, slotBytes(seal), SealMagicSize + m_newestSlot * SlotSize);
        }
        if (!written)
            return failSystem(failure, errno);
        m_state = seal;
        FileStore::SyncLater(m_path);
        return true;
    }

    // May be called repeatedly: landed() closes the seal early, and the destructor covers a
    // Pending dropped without landed().
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_path;
    int m_fd = -1;
    std::optional<Seal> m_state;
    // -1 until a sound slot is read or the seal is made whole; write() flips it only when m_state
    // is set.
    int m_newestSlot = -1;
};

namespace {

bool writeSeal(const QString& listPath, const std::function<void(Seal&)>& change, WriteFailure* failure)
{
    SealFile seal;
    return seal.open(listPath, failure) && seal.write(change, failure);
}

// --- finding the files -----------------------------------------------------

// Side files of the list whose names are the stem, then lead (any text
// between, when several), then suffix, letter case ignored.
QStringList sideFiles(const QString& listPath, const char* suffix, bool exact = false)
{
    const QFileInfo pattern(FileStore::SideFilePath(listPath, exact ? u"" : u"-"));
    const QByteArray prefix = QFile::encodeName(pattern.fileName());
    const size_t suffixLength = std::strlen(suffix);
    QList<QByteArray> names;
    if (DIR* folder = ::opendir(QFile::encodeName(pattern.path()).constData())) {
        while (const dirent* entry = ::readdir(folder)) {
            const size_t length = std::strlen(entry->d_name);
            // An exact match leaves no room between prefix and suffix, as for the seal. Otherwise
            // at least one character must stand between them, so a bare "-.hi" ending is not taken
            // for a workstation's file.
            if ((exact ? length == size_t(prefix.size()) + suffixLength
                       : length > size_t(prefix.size()) + suffixLength) &&
                ::strncasecmp(entry->d_name, prefix.constData(), size_t(prefix.size())) == 0 &&
                ::strcasecmp(entry->d_name + length - suffixLength, suffix) == 0)
                names.append(QByteArray(entry->d_name, qsizetype(length)));
        }
        ::closedir(folder);
    }
    // Names equal but for letter case are ordered by their bytes, so the result does not depend on
    // the order the folder is read in.
    std::sort(names.begin(), names.end(), [](const QByteArray& a, const QByteArray& b) {
        const int order = ::strcasecmp(a.constData(), b.constData());
        return order != 0 ? order < 0 : a < b;
    });
    QStringList paths;
    for (const QByteArray& name : names)
        paths.append(pattern.path() + QLatin1Char('/') + QFile::decodeName(name));
    return paths;
}

} // namespace

// With landed 5 and earlier {4, 3}, landing 8 gives landed 8 and earlier {5, 4, 3}. Past 16 the
// oldest id drops off. Landing the same id again changes nothing, so it cannot appear as its own
// predecessor.
void Seal::land(quint64 id, quint64 fingerprint)
{
    if (id == landed)
        return;
    if (landed != 0) {
        earlier.insert(earlier.begin(), landed);
        if (earlier.size() > size_t(Earlier))
            earlier.resize(size_t(Earlier));
    }
    landed = id;
    landedFingerprint = fingerprint;
}

namespace Folder {

QString FilePath(const QString& listPath, const QString& host)
{
    const QString path = FileStore::SideFilePath(
        listPath, QStringLiteral("-%1%2").arg(hostTag(host), QLatin1String(FileSuffix)));
    // The exact name wins, and the folder is searched only when it is missing. If neither is
    // found, the exact name is returned for the caller to create.
    if (FileStore::Exists(path))
        return path;
    // A share or a copy may have changed the name's letter case: appended to still.
    const QString name = QFileInfo(path).fileName();
    for (const QString& found : Files(listPath))
        if (QFileInfo(found).fileName().compare(name, Qt::CaseInsensitive) == 0)
            return found;
    return path;
}

QString SealPath(const QString& listPath)
{
    // A share or a copy may have changed the name's letter case.
    const QString path = FileStore::SideFilePath(listPath, QString::fromLatin1(SealSuffix));
    if (FileStore::Exists(path))
        return path;
    const QStringList found = sideFiles(listPath, SealSuffix, true);
    return found.isEmpty() ? path : found.front();
}

QStringList Files(const QString& listPath)
{
    return sideFiles(listPath, FileSuffix);
}

bool RemoveBeside(const QString& listPath)
{
    bool removed = true;
    const auto remove = [&removed](const QString& path) {
        // A file already gone counts as removed; other errors are remembered, and the remaining
        // files are still tried.
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            removed = false;
    };
    for (const QString& path : Files(listPath))
        remove(path);
    // The seal goes last: while it stands, history files that stayed name no
    // save the list as it is now was written by.
    remove(SealPath(listPath));
    return removed;
}

} // namespace Folder

std::optional<Seal> ReadSeal(const QString& listPath, SealState* state)
{
    const auto result = [state](SealState found, std::optional<Seal> seal) {
        if (state)
            *state = found;
        return seal;
    };
    const QString path = Folder::SealPath(listPath);
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    // lstat() looks at the link itself, so a link in the seal's place, even a dangling one, is
    // reported as Unreadable and not as Missing.
    if (::lstat(name.constData(), &info) != 0)
        return result(SealState::Missing, std::nullopt);
    const int fd = openSide(path, O_RDONLY, nullptr, &info);
    if (fd < 0)
        return result(SealState::Unreadable, std::nullopt);
    const SealSlots sealSlots = readSlots(fd);
    ::close(fd);
    return result(sealSlots.newest ? SealState::Read : SealState::Unreadable, sealSlots.newest);
}

FolderLog::FolderLog(QString listPath, Desk desk) : m_listPath(std::move(listPath)), m_desk(std::move(desk))
{
}

void FolderLog::opened(const RowList& loaded)
{
    const std::optional<RowList> pristine = loaded.loadedRows();
    // Rows from the source already known need no new sum, so calling this again for the same load
    // costs nothing.
    if (!pristine || (m_knowsPristine && pristine->sharesSourceWith(m_pristine)))
        return;
    if (m_summing.valid())
        m_summing.wait();
    m_pristine = *pristine;
    m_knowsPristine = true;
    // The loaded rows are never written to: a worker may read them while the
    // screen shows the list.
    m_summing = std::async(std::launch::async, [rows = m_pristine] { return Records::SumOf(rows); });
}

// When rows still rest on the loaded rows, SumOver() works from their known sum; if it gives none,
// or there are no loaded rows, the whole list is fingerprinted. May block while the worker
// finishes.
quint64 FolderLog::fingerprint(const RowList& rows)
{
    if (const std::optional<RowList> pristine = rows.loadedRows()) {
        if (!m_knowsPristine || !pristine->sharesSourceWith(m_pristine)) {
            if (m_summing.valid())
                m_summing.wait();
            // A sum still held here belongs to the earlier rows. If it were kept, the get() below
            // would overwrite the new sum with it.
            m_summing = {};
            m_pristine = *pristine;
            m_pristineSum = Records::SumOf(m_pristine);
            m_knowsPristine = true;
        }
        // get() empties the future, so the sum is stored in m_pristineSum for later calls.
        if (m_summing.valid())
            m_pristineSum = m_summing.get();
        if (const std::optional<Records::RowSum> sum = Records::SumOver(rows, m_pristine, m_pristineSum))
            return sum->fingerprint();
    }
    return Records::Fingerprint(rows);
}

FolderLog::Pending FolderLog::begin(const RowList& onDisk, const RowList& written,
                                    const std::vector<Entry>& entries)
{
    Pending pending;
    if (entries.empty())
        return pending;
    pending.stamp = NewStamp(m_desk, QFileInfo(m_listPath).fileName());
    pending.stamp.replaced = fingerprint(onDisk);
    pending.stamp.produced = fingerprint(written);
    // Something in the seal's place that is no file stops the entries: they
    // would have nothing to say they landed.
    auto seal = std::make_shared<SealFile>();
    if (!seal->open(m_listPath, &pending.failure))
        return pending;
    // Without a seal the save names none before it; readers find it by the
    // fingerprint of the list it replaced.
    const std::optional<Seal>& state = seal->state();
    // With landed 7 and pending 9, a list bearing 9's fingerprint gives parent 9, and 7 goes to
    // the front of the earlier ids. With another fingerprint the parent is 7, and 9 is not named.
    pending.stamp.parent = state ? state->headFor(pending.stamp.replaced) : 0;
    if (state) {
        // The saves before the parent, for a reader that cannot find it.
        if (pending.stamp.parent != state->landed && state->landed != 0)
            pending.stamp.earlier.push_back(state->landed);
        pending.stamp.earlier.insert(pending.stamp.earlier.end(), state->earlier.begin(),
                                     state->earlier.end());
    }

    const QString path = Folder::FilePath(m_listPath, m_desk.host);
    struct stat info {};
    const int fd = openSide(path, O_WRONLY | O_APPEND | O_CREAT, &pending.failure, &info);
    if (fd < 0)
        return pending;
    const bool fresh = info.st_size == 0;
    // SaveFrames() is given the offset at which its first byte will lie, so a new file counts the
    // magic that goes before it.
    const qint64 at = fresh ? Frames::FileMagicSize : qint64(info.st_size);
    QByteArray bytes;
    if (fresh)
        bytes = QByteArray(Frames::FileMagic, Frames::FileMagicSize);
    bytes += Frames::SaveFrames(pending.stamp, entries, at);
    if (qint64(info.st_size) + bytes.size() > Frames::MaxFileBytes) {
        ::close(fd);
        pending.failure = {WriteFailure::Cause::FileFull, 0};
        return pending;
    }
    if (!writeAll(fd, bytes)) {
        // errno is recorded before ftruncate(), which may change it.
        failSystem(&pending.failure, errno);
        // Nothing half-written stays for a reader to pass over.
        (void)::ftruncate(fd, info.st_size);
        ::close(fd);
        return pending;
    }
    // The appended bytes stay, as they would after a kill, and pending is returned neither
    // recorded nor failed.
    if (!goOn(1)) {
        ::close(fd);
        return pending;
    }
    const quint64 parent = pending.stamp.parent;
    // The entries are already appended when the seal names them. In the reverse order a kill in
    // between could leave the seal naming a save that is in no file.
    const bool sealed = seal->write(
        [&](Seal& s) {
            // A pending save the list shows to have landed is landed.
            if (parent != 0 && parent == s.pending)
                s.land(s.pending, s.pendingFingerprint);
            // Replaces an earlier pending save. One that was the parent has just been landed
            // above; one whose list never landed is forgotten here.
            s.pending = pending.stamp.id;
            s.pendingFingerprint = pending.stamp.produced;
        },
        &pending.failure);
    if (!sealed) {
        // Entries no seal can tie to their save would be lost if it lands:
        // the save goes on without them, and says so.
        (void)::ftruncate(fd, info.st_size);
        ::close(fd);
        return pending;
    }
    ::close(fd);
    FileStore::SyncLater(path);
    pending.recorded = true;
    pending.seal = std::move(seal);
    (void)goOn(2);
    return pending;
}

bool FolderLog::landed(const Pending& pending, WriteFailure* failure)
{
    // A save without recorded entries has nothing to seal, so this is no failure; begin() has
    // already put the reason in pending.failure.
    if (!pending.recorded || !pending.seal)
        return true;
    const bool written = pending.seal->write(
        [&](Seal& s) {
            s.land(pending.stamp.id, pending.stamp.produced);
            if (s.pending == pending.stamp.id)
                s.pending = s.pendingFingerprint = 0;
        },
        failure);
    // Closed whether or not the write succeeded, so a second landed() with the same pending fails
    // with SealNotOpen.
    pending.seal->close();
    return written;
}

FolderRestore::FolderRestore(QString listPath) : m_listPath(std::move(listPath)) {}

FolderRestore::~FolderRestore()
{
    for (const auto& [path, fd] : m_files)
        ::close(fd);
}

bool FolderRestore::add(SaveStamp stamp, const std::vector<Entry>& entries, WriteFailure* failure)
{
    // The links the stamp came with are replaced by this chain's own: adding saves 3, 5 and 8
    // gives 8 the parent 5 and the earlier {3}. The fingerprints are zeroed, and finish() gives
    // the last save's to the seal.
    stamp.parent = m_last;
    stamp.earlier = m_earlier;
    stamp.replaced = stamp.produced = 0;
    const QString path = Folder::FilePath(m_listPath, stamp.host);
    // One descriptor per path stays open until the destructor. The size is read only at opening,
    // then kept in m_sizes, since the next frames need their offset.
    auto found = m_files.find(path);
    if (found == m_files.end()) {
        struct stat info {};
        const int fd = openSide(path, O_WRONLY | O_APPEND | O_CREAT, failure, &info);
        if (fd < 0)
            return false;
        found = m_files.emplace(path, fd).first;
        m_sizes[path] = info.st_size;
    }
    qint64& size = m_sizes[path];
    QByteArray bytes;
    if (size == 0)
        bytes = QByteArray(Frames::FileMagic, Frames::FileMagicSize);
    bytes += Frames::SaveFrames(stamp, entries, size == 0 ? Frames::FileMagicSize : size);
    if (size + bytes.size() > Frames::MaxFileBytes)
        return fail(failure, WriteFailure::Cause::RestoreTooLarge);
    if (!writeAll(found->second, bytes))
        return failSystem(failure, errno);
    // The size, the chain and the count move on only after the write succeeded, so a refused save
    // is not named as a parent by the next.
    size += bytes.size();
    if (m_last != 0) {
        m_earlier.insert(m_earlier.begin(), m_last);
        if (m_earlier.size() > size_t(Seal::Earlier))
            m_earlier.resize(size_t(Seal::Earlier));
    }
    m_last = stamp.id;
    ++m_saves;
    return true;
}

bool FolderRestore::finish(const RowList& rows, WriteFailure* failure)
{
    for (const auto& [path, fd] : m_files)
        FileStore::SyncLater(path);
    // No save was added, so no seal is written that would name one.
    if (m_last == 0)
        return true;
    const quint64 fingerprint = Records::Fingerprint(rows);
    const std::vector<quint64> earlier = m_earlier;
    const quint64 last = m_last;
    return writeSeal(
        m_listPath,
        [&](Seal& s) {
            // The counter outlives the reset. Starting again from 0, the new slot could have a
            // lower counter than the one left in the other slot, and readSlots() would pick the
            // old state.
            const quint64 sequence = s.sequence;
            s = Seal();
            s.sequence = sequence;
            s.landed = last;
            s.landedFingerprint = fingerprint;
            s.earlier = earlier;
        },
        failure);
}

namespace Seam {
void SetAfterStep(std::function<bool(int)> hook)
{
    const std::lock_guard lock(seamMutex());
    afterStep() = std::move(hook);
}
} // namespace Seam

} // namespace History
