#include "FolderHistoryReader.h"

#include "core/files/FileStore.h"
#include "core/history/HistoryFrames.h"
#include "core/history/HistoryRecords.h"
#include "core/rows/Rows.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace History {

namespace {

constexpr qint64 Window = 4 * 1024 * 1024;
constexpr char SyncBytes[] = {char(0xF1), char(0xC5), char(0x48), char(0x1A)};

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

QByteArray statStamp(const struct stat& info)
{
    return QByteArray::number(qulonglong(info.st_dev)) + ' ' + QByteArray::number(qulonglong(info.st_ino)) +
           ' ' + QByteArray::number(qlonglong(info.st_size)) + ' ' +
           QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(info.st_mtim.tv_nsec)) + ' ' +
           QByteArray::number(qlonglong(info.st_ctim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(info.st_ctim.tv_nsec));
}

int openRegular(const QString& path, struct stat* info)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = FileStore::Retry(
        [&] { return ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        return -1;
    if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// A stretch of a file read in windows as it is walked forward.
class FolderReader::Span {
public:
    explicit Span(int fd, qint64 window = Window) : m_fd(fd), m_window(window) {}

    // The bytes [at, at + size), or an empty view when they cannot be read.
    QByteArrayView get(qint64 at, qint64 size)
    {
        if (at < m_at || at + size > m_at + m_bytes.size()) {
            const qint64 want = std::max(size, m_window);
            m_bytes.resize(want);
            const qint64 got = readAt(m_fd, m_bytes.data(), want, at);
            m_bytes.resize(got);
            m_at = at;
            if (got < size)
                return {};
        }
        return QByteArrayView(m_bytes).sliced(at - m_at, size);
    }

    // The first sync mark at or after from and before end, or end.
    qint64 nextSync(qint64 from, qint64 end)
    {
        qint64 at = from;
        while (at + 4 <= end) {
            // A hole holds no frame: passed over without reading it.
            const off_t data = ::lseek(m_fd, off_t(at), SEEK_DATA);
            if (data < 0)
                return errno == ENXIO ? end : std::max(from, end - 3);
            if (data > at) {
                at = std::min<qint64>(data, end);
                continue;
            }
            const qint64 size = std::min(Window, end - at);
            const QByteArrayView bytes = get(at, size);
            if (bytes.size() < 4)
                return std::max(from, end - 3);
            for (qsizetype k = 0; k + 4 <= bytes.size(); ++k)
                if (bytes[k] == SyncBytes[0] && std::memcmp(bytes.data() + k, SyncBytes, 4) == 0)
                    return at + k;
            at += bytes.size() - 3;
        }
        // None to the end: the last bytes may yet start a frame being written.
        return std::max(from, end - 3);
    }

private:
    int m_fd;
    qint64 m_window;
    qint64 m_at = 0;
    QByteArray m_bytes;
};

bool FolderReader::SaveIds::insert(quint64 id, int index)
{
    if (id == 0)
        return false;
    if ((m_count + 1) * 2 > m_slots.size())
        grow();
    const size_t mask = m_slots.size() - 1;
    for (size_t k = ((id * 0x9E3779B97F4A7C15ull) >> 20) & mask;; k = (k + 1) & mask) {
        if (m_slots[k].id == id)
            return false;
        if (m_slots[k].id == 0) {
            m_slots[k] = {id, index};
            ++m_count;
            return true;
        }
    }
}

int FolderReader::SaveIds::find(quint64 id) const
{
    if (id == 0 || m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t k = ((id * 0x9E3779B97F4A7C15ull) >> 20) & mask;; k = (k + 1) & mask) {
        if (m_slots[k].id == id)
            return m_slots[k].index;
        if (m_slots[k].id == 0)
            return -1;
    }
}

void FolderReader::SaveIds::clear()
{
    m_slots.clear();
    m_count = 0;
}

void FolderReader::SaveIds::grow()
{
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(std::max<size_t>(64, old.size() * 2), Slot());
    m_count = 0;
    for (const Slot& slot : old)
        if (slot.id != 0)
            insert(slot.id, slot.index);
}

struct FolderReader::File {
    QString path;
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = -1;
    struct timespec modified {};
    qint64 scanned = 0;
    std::vector<qint64> entries;
    // The save whose frames come now (-1: none, or its stamp lost), and the
    // next entry's number.
    int lastSave = -1;
    qint64 nextOrdinal = 0;
    // An entry whose parts are being read: where it starts, the parts it has
    // and the ones it announced.
    qint64 open = -1;
    quint32 partsSeen = 0;
    quint32 partsWanted = 0;
    quint32 openOrdinal = 0;
    bool inDamage = false;
    bool damaged = false;
    int fd = -1;
};

FolderReader::FolderReader(QString listPath, bool seatList)
    : m_listPath(std::move(listPath)), m_seatList(seatList)
{
    refresh();
}

FolderReader::~FolderReader()
{
    resetAll();
}

void FolderReader::resetAll()
{
    for (File* file : m_files) {
        if (file->fd >= 0)
            ::close(file->fd);
        delete file;
    }
    m_files.clear();
    m_saves.clear();
    m_byId.clear();
    m_chain.clear();
    m_onChain.clear();
    m_prefix.assign(1, 0);
    m_total = 0;
    m_head = 0;
    m_damage = Damage();
    m_stamps.clear();
}

int FolderReader::fdOf(int fileIndex)
{
    File& file = *m_files[size_t(fileIndex)];
    if (file.fd >= 0)
        return file.fd;
    struct stat info {};
    const int fd = openRegular(file.path, &info);
    if (fd < 0)
        return -1;
    if (info.st_dev != file.device || info.st_ino != file.inode) {
        ::close(fd);
        return -1;
    }
    file.fd = fd;
    return fd;
}

// One frame of a history file as a reading finds it at a place: whole and
// sound (its fields read), damaged (up to the next sync mark), or not yet
// all there.
struct FolderReader::Scanned {
    // A run: entries of one save one after another, whole in their frames,
    // numbered one after another (entry holds the first's head); the places
    // of their frames are runCount places of the stretch's list from runFrom.
    enum class What : quint8 { Frame, Damaged, Incomplete, Run };
    What what = What::Incomplete;
    quint8 type = 0;
    bool parsed = false;
    quint32 runCount = 0;
    quint32 runFrom = 0;
    qint64 at = 0;
    qint64 next = 0;
    // By its type: a stamp's keys, an entry's or a part's head.
    union {
        Records::StampKeys keys;
        Frames::EntryHead entry;
        Frames::PartHead part;
    };
    Scanned() : keys() {}
};

FolderReader::Scanned FolderReader::scanAt(Span& span, qint64 at, qint64 end)
{
    Scanned item;
    item.at = at;
    item.next = at;
    if (end - at < Frames::FrameHead)
        return item;
    const QByteArrayView head = span.get(at, Frames::FrameHead);
    if (head.isEmpty())
        return item;
    const std::optional<quint32> length = Frames::BodyLength(head);
    if (length && at + Frames::FrameHead + qint64(*length) > end)
        return item; // being written, or cut short: looked at again when the file grows
    const QByteArrayView frame =
        length ? span.get(at, Frames::FrameHead + qint64(*length)) : QByteArrayView();
    if (length && frame.isEmpty())
        return item;
    if (!length || !Frames::BodySound(frame.first(Frames::FrameHead), frame.sliced(Frames::FrameHead))) {
        item.what = Scanned::What::Damaged;
        item.next = span.nextSync(at + 1, end);
        return item;
    }
    item.what = Scanned::What::Frame;
    item.next = at + frame.size();
    const QByteArrayView body = frame.sliced(Frames::FrameHead);
    item.type = quint8(body[0]);
    switch (Frames::Type(item.type)) {
    case Frames::Type::Save:
        if (const std::optional<Records::StampKeys> keys = Records::ReadStampKeys(body.sliced(1))) {
            item.keys = *keys;
            item.parsed = true;
        }
        break;
    case Frames::Type::Entry:
        if (const std::optional<Frames::EntryHead> entry = Frames::ReadEntryHead(body)) {
            item.entry = *entry;
            item.parsed = true;
        }
        break;
    case Frames::Type::Part:
        if (const std::optional<Frames::PartHead> part = Frames::ReadPartHead(body)) {
            item.part = *part;
            item.parsed = true;
        }
        break;
    }
    return item;
}

// What is left to read of one file: from where to where, and the frames the
// threads found ahead of the walk, stretch by stretch.
struct FolderReader::Job {
    int file = -1;
    int fd = -1;
    qint64 from = 0;
    qint64 end = 0;
    std::vector<std::vector<Scanned>> ahead;
    // The places of the runs' entries, stretch by stretch.
    std::vector<std::vector<qint64>> places;
};

// The frames of the jobs read by a few threads at once, each stretch of a
// file from a sync mark of its own on: what a reading from the start would
// find at each place they reached, since a frame found is a function of the
// bytes alone.
namespace {
std::atomic<qint64> s_stretch{8 * 1024 * 1024};
} // namespace

void FolderReader::SetStretchForTesting(qint64 bytes)
{
    s_stretch = bytes > 0 ? bytes : 8 * 1024 * 1024;
}

void FolderReader::scanAhead(std::vector<Job>& jobs)
{
    const qint64 Stretch = s_stretch;
    // Less than a couple of stretches in all is read faster than threads start.
    qint64 total = 0;
    for (const Job& job : jobs)
        total += job.end - job.from;
    if (total < 2 * Stretch)
        return;
    struct Task {
        Job* job;
        size_t part;
        qint64 begin;
        qint64 stop;
    };
    // A few stretches for each thread, so that none is left with the last
    // long one while the others wait.
    const size_t threads = std::clamp(std::thread::hardware_concurrency(), 1u, 12u);
    const qint64 stretch =
        std::max<qint64>(std::min<qint64>(Stretch, total / qint64(3 * threads)), 256 * 1024);
    std::vector<Task> tasks;
    for (Job& job : jobs) {
        const qint64 parts = std::max<qint64>(1, (job.end - job.from) / std::min(stretch, Stretch));
        job.ahead.resize(size_t(parts));
        job.places.resize(size_t(parts));
        const qint64 step = (job.end - job.from) / parts;
        for (qint64 p = 0; p < parts; ++p)
            tasks.push_back(
                {&job, size_t(p), job.from + p * step, p == parts - 1 ? job.end : job.from + (p + 1) * step});
    }
    if (tasks.size() < 2)
        return;
    std::atomic<size_t> taken{0};
    const auto work = [&tasks, &taken] {
        for (size_t k = taken++; k < tasks.size(); k = taken++) {
            const Task& task = tasks[k];
            std::vector<Scanned>& items = task.job->ahead[task.part];
            std::vector<qint64>& places = task.job->places[task.part];
            // An entry of a booking is some eighty bytes.
            places.reserve(size_t((task.stop - task.begin) / 64 + 16));
            Span span(task.job->fd);
            qint64 at = task.part == 0 ? task.begin : span.nextSync(task.begin, task.job->end);
            while (at < task.stop) {
                const Scanned item = scanAt(span, at, task.job->end);
                if (item.what == Scanned::What::Incomplete)
                    break;
                at = item.next;
                const bool plain = item.what == Scanned::What::Frame && item.parsed &&
                                   item.type == quint8(Frames::Type::Entry) && item.entry.parts == 0;
                if (!plain) {
                    items.push_back(item);
                    continue;
                }
                Scanned* run = items.empty() ? nullptr : &items.back();
                if (run && run->what == Scanned::What::Run && run->next == item.at &&
                    run->entry.saveAt == item.entry.saveAt &&
                    item.entry.ordinal == run->entry.ordinal + run->runCount) {
                    places.push_back(item.at);
                    ++run->runCount;
                    run->next = item.next;
                    continue;
                }
                Scanned started = item;
                started.what = Scanned::What::Run;
                started.runFrom = quint32(places.size());
                started.runCount = 1;
                places.push_back(item.at);
                items.push_back(started);
            }
        }
    };
    std::vector<std::thread> running;
    for (size_t t = 1; t < std::min(threads, tasks.size()); ++t)
        running.emplace_back(work);
    work();
    for (std::thread& thread : running)
        thread.join();
}

// What is left to read of a file, in job; false when it was replaced or cut
// shorter than what was read (then all is read anew).
bool FolderReader::openToScan(int index, Job* job)
{
    File& file = *m_files[size_t(index)];
    struct stat info {};
    const int fd = openRegular(file.path, &info);
    if (fd < 0) {
        const bool wasRead = file.regular;
        file.regular = false;
        if (!wasRead && !file.damaged && FileStore::Exists(file.path)) {
            // A link or a special file in a history file's place: never read.
            file.damaged = true;
            ++m_damage.stretches;
            m_damage.files.append(QFileInfo(file.path).fileName());
        }
        return !wasRead;
    }
    const bool same = file.regular && info.st_dev == file.device && info.st_ino == file.inode;
    if (file.regular && (!same || info.st_size < file.scanned)) {
        ::close(fd);
        return false;
    }
    if (same && info.st_size == file.size && info.st_mtim.tv_sec == file.modified.tv_sec &&
        info.st_mtim.tv_nsec == file.modified.tv_nsec) {
        ::close(fd);
        return true;
    }
    file.regular = true;
    file.device = info.st_dev;
    file.inode = info.st_ino;
    file.size = info.st_size;
    file.modified = info.st_mtim;
    const qint64 end = std::min<qint64>(info.st_size, Frames::MaxFileBytes);
    if (info.st_size > Frames::MaxFileBytes && !file.damaged) {
        file.damaged = true;
        ++m_damage.stretches;
        m_damage.bytes += info.st_size - Frames::MaxFileBytes;
        m_damage.files.append(QFileInfo(file.path).fileName());
    }
    qint64 at = file.scanned;
    if (at == 0) {
        if (end < Frames::FileMagicSize) {
            ::close(fd);
            return true;
        }
        char magic[Frames::FileMagicSize];
        const bool whole = ::pread(fd, magic, Frames::FileMagicSize, 0) == Frames::FileMagicSize;
        at = whole && std::memcmp(magic, Frames::FileMagic, Frames::FileMagicSize) == 0
                 ? Frames::FileMagicSize
                 : 0;
    }
    job->file = index;
    job->fd = fd;
    job->from = at;
    job->end = end;
    return true;
}

// Walks a job's stretch in order: the frames the threads found are taken
// where the walk meets them, any other place read here.
void FolderReader::walk(Job& job)
{
    File& file = *m_files[size_t(job.file)];
    Span span(job.fd);
    qint64 at = job.from;
    size_t part = 0;
    size_t next = 0;
    while (at < job.end) {
        // The stretches come in order, and so do the frames of each.
        while (part < job.ahead.size() &&
               (next >= job.ahead[part].size() || job.ahead[part].back().at < at)) {
            ++part;
            next = 0;
        }
        while (part < job.ahead.size() && next < job.ahead[part].size() && job.ahead[part][next].at < at)
            ++next;
        const bool found =
            part < job.ahead.size() && next < job.ahead[part].size() && job.ahead[part][next].at == at;
        Scanned read;
        if (!found)
            read = scanAt(span, at, job.end);
        const Scanned& item = found ? job.ahead[part][next] : read;
        if (item.what == Scanned::What::Incomplete)
            break;
        if (item.what == Scanned::What::Run) {
            takeRun(file, job.file, item, job.places[part]);
            at = item.next;
            continue;
        }
        if (item.what == Scanned::What::Damaged) {
            if (!file.inDamage) {
                file.inDamage = true;
                ++m_damage.stretches;
                if (!file.damaged) {
                    file.damaged = true;
                    m_damage.files.append(QFileInfo(file.path).fileName());
                }
            }
            m_damage.bytes += item.next - item.at;
        } else {
            file.inDamage = false;
            handleFrame(job.file, item);
        }
        at = item.next;
    }
    file.scanned = at;
    ::close(job.fd);
    job.fd = -1;
}

// A run of entries the threads found: taken at once when it follows its
// save's stamp as the walk stands, else entry by entry as ever.
void FolderReader::takeRun(File& file, int fileIndex, const Scanned& run, const std::vector<qint64>& places)
{
    const quint32 last = run.entry.ordinal + run.runCount - 1;
    SaveRef* save = file.lastSave >= 0 ? &m_saves[size_t(file.lastSave)] : nullptr;
    if (file.open < 0 && save && run.entry.saveAt == save->offset &&
        qint64(run.entry.ordinal) >= file.nextOrdinal && last < save->declared) {
        file.entries.insert(file.entries.end(), places.begin() + run.runFrom,
                            places.begin() + run.runFrom + run.runCount);
        save->count += run.runCount;
        file.nextOrdinal = qint64(last) + 1;
        m_chainStale = m_chainStale || onChain(file.lastSave);
        return;
    }
    Scanned one = run;
    one.what = Scanned::What::Frame;
    for (quint32 k = 0; k < run.runCount; ++k) {
        one.at = places[run.runFrom + k];
        one.entry.ordinal = run.entry.ordinal + k;
        handleFrame(fileIndex, one);
    }
}

// The frames of one save come together in its desk's file: its stamp, then
// its entries (each perhaps with parts). An entry whose save's stamp was
// lost is told as missing; the saves after it go on past that save, by the
// saves each stamp names before its parent.
void FolderReader::handleFrame(int fileIndex, const Scanned& item)
{
    File& file = *m_files[size_t(fileIndex)];
    const auto closeOpen = [&] {
        if (file.open >= 0)
            ++m_damage.entriesMissing;
        file.open = -1;
    };
    // An entry whole, counted in its save.
    const auto addEntry = [&](qint64 offset) {
        file.entries.push_back(offset);
        ++m_saves[size_t(file.lastSave)].count;
        m_chainStale = m_chainStale || onChain(file.lastSave);
    };
    switch (Frames::Type(item.type)) {
    case Frames::Type::Save: {
        closeOpen();
        file.lastSave = -1;
        file.nextOrdinal = 0;
        if (!item.parsed) {
            ++m_damage.stretches;
            return;
        }
        SaveRef save;
        save.id = item.keys.id;
        save.parent = item.keys.parent;
        save.replaced = item.keys.replaced;
        save.produced = item.keys.produced;
        save.file = fileIndex;
        save.offset = item.at;
        save.first = qint64(file.entries.size());
        save.declared = item.keys.entries;
        // A save found twice (a file copied beside itself) is taken once.
        const int index = int(m_saves.size());
        if (!m_byId.insert(save.id, index))
            return;
        m_saves.push_back(save);
        file.lastSave = index;
        return;
    }
    case Frames::Type::Entry: {
        closeOpen();
        const Frames::EntryHead& head = item.entry;
        const SaveRef* save = file.lastSave >= 0 ? &m_saves[size_t(file.lastSave)] : nullptr;
        if (!item.parsed || !save || head.saveAt != save->offset || qint64(head.ordinal) < file.nextOrdinal ||
            head.ordinal >= save->declared) {
            // Of a save whose stamp is lost, or not of one at all.
            if (item.parsed)
                ++m_damage.entriesMissing;
            else
                ++m_damage.stretches;
            return;
        }
        file.nextOrdinal = qint64(head.ordinal) + 1;
        if (head.parts == 0) {
            addEntry(item.at);
            return;
        }
        file.open = item.at;
        file.partsSeen = 0;
        file.partsWanted = head.parts;
        file.openOrdinal = head.ordinal;
        return;
    }
    case Frames::Type::Part: {
        const Frames::PartHead& head = item.part;
        if (file.open < 0 || !item.parsed || file.lastSave < 0 ||
            head.saveAt != m_saves[size_t(file.lastSave)].offset || head.ordinal != file.openOrdinal ||
            head.part != file.partsSeen) {
            closeOpen();
            return;
        }
        if (++file.partsSeen == file.partsWanted) {
            addEntry(file.open);
            file.open = -1;
        }
        return;
    }
    }
    // A frame of a later version of the program: passed over.
}

quint64 FolderReader::listFingerprint()
{
    struct stat info {};
    if (::lstat(QFile::encodeName(m_listPath).constData(), &info) != 0)
        return 0;
    const QByteArray stamp = statStamp(info);
    if (stamp != m_listStamp) {
        m_listStamp = stamp;
        const std::optional<RowList> rows = Rows::LoadRows(m_listPath);
        m_listFingerprint = rows ? Records::Fingerprint(*rows) : 0;
    }
    return m_listFingerprint;
}

int FolderReader::byProduced(quint64 fingerprint, const std::vector<char>& visited)
{
    // The candidate with the longest line of saves behind it: the newest of
    // those that wrote the rows (any save, for fingerprint 0). Each save's
    // line is reckoned once.
    std::vector<qint64> depth(m_saves.size(), -1);
    std::vector<int> path;
    const auto depthOf = [&](int k) {
        path.clear();
        int p = k;
        while (p >= 0 && depth[size_t(p)] == -1) {
            depth[size_t(p)] = -2; // on the way: a line that comes back to itself ends here
            path.push_back(p);
            const quint64 parent = m_saves[size_t(p)].parent;
            p = parent != 0 ? saveIndex(parent) : -1;
        }
        qint64 below = p >= 0 && depth[size_t(p)] >= 0 ? depth[size_t(p)] : 0;
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            depth[size_t(*it)] = ++below;
        return depth[size_t(k)];
    };
    int best = -1;
    qint64 bestDepth = -1;
    for (int k = 0; k < int(m_saves.size()); ++k) {
        if ((fingerprint != 0 && m_saves[size_t(k)].produced != fingerprint) || visited[size_t(k)])
            continue;
        if (const qint64 d = depthOf(k); d >= bestDepth) {
            best = k;
            bestDepth = d;
        }
    }
    return best;
}

quint64 FolderReader::headNow()
{
    SealState state = SealState::Missing;
    const std::optional<Seal> seal = ReadSeal(m_listPath, &state);
    m_damage.unsealed = !seal && !m_saves.empty();
    m_sealEarlier = seal ? seal->earlier : std::vector<quint64>();
    if (seal)
        return seal->pending != 0 ? seal->headFor(listFingerprint()) : seal->landed;
    if (m_saves.empty())
        return 0;
    // No seal to say: the save that wrote the rows as they are, or failing
    // that (a save since that could not be sealed) the longest line of saves.
    int found = byProduced(listFingerprint(), std::vector<char>(m_saves.size(), 0));
    if (found < 0)
        found = byProduced(0, std::vector<char>(m_saves.size(), 0));
    return found >= 0 ? m_saves[size_t(found)].id : 0;
}

int FolderReader::headIndex(quint64 head)
{
    if (head == 0)
        return -1;
    const int found = saveIndex(head);
    if (found >= 0)
        return found;
    // The save the seal names is not to be read: the one before it that is.
    m_damage.savesMissing = 1;
    for (const quint64 id : m_sealEarlier)
        if (const int earlier = saveIndex(id); earlier >= 0)
            return earlier;
    return -1;
}

int FolderReader::before(int k, const std::vector<char>& visited)
{
    const SaveRef& save = m_saves[size_t(k)];
    if (save.parent == 0)
        // Made with no seal to name a save before it: the one that wrote the
        // rows it replaced.
        return save.replaced != 0 ? byProduced(save.replaced, visited) : -1;
    if (const int parent = saveIndex(save.parent); parent >= 0)
        return parent;
    // Its parent is not to be read: the first earlier save that is.
    ++m_damage.savesMissing;
    if (const std::optional<SaveStamp> stamp = stampOf(k))
        for (const quint64 id : stamp->earlier)
            if (const int earlier = saveIndex(id); earlier >= 0 && !visited[size_t(earlier)])
                return earlier;
    return -1;
}

void FolderReader::rebuildChain(quint64 head)
{
    m_chain.clear();
    m_damage.savesMissing = 0;
    std::vector<char> visited(m_saves.size(), 0);
    int k = headIndex(head);
    while (k >= 0 && !visited[size_t(k)]) {
        visited[size_t(k)] = 1;
        m_chain.push_back(k);
        k = before(k, visited);
    }
    std::reverse(m_chain.begin(), m_chain.end());
    m_onChain.swap(visited);
    m_head = head;
    rebuildPrefix();
}

void FolderReader::rebuildPrefix()
{
    m_prefix.assign(1, 0);
    m_prefix.reserve(m_chain.size() + 1);
    m_damage.entriesMissing = 0;
    for (const int k : m_chain) {
        const SaveRef& save = m_saves[size_t(k)];
        m_prefix.push_back(m_prefix.back() + save.count);
        m_damage.entriesMissing += save.declared - save.count;
    }
    m_total = qsizetype(m_prefix.back());
    m_chainStale = false;
}

Reader::Change FolderReader::refresh()
{
    const qsizetype before = m_total;
    const QStringList paths = Folder::Files(m_listPath);
    // A file gone since the last look: everything is read anew.
    bool anew = false;
    for (const File* file : m_files)
        anew = anew || !paths.contains(file->path);
    for (int round = 0; round < 2; ++round) {
        if (anew)
            resetAll();
        anew = false;
        for (const QString& path : paths) {
            const bool known = std::any_of(m_files.begin(), m_files.end(),
                                           [&path](const File* file) { return file->path == path; });
            if (known)
                continue;
            auto* file = new File;
            file->path = path;
            m_files.push_back(file);
        }
        std::vector<Job> jobs;
        for (int k = 0; k < int(m_files.size()) && !anew; ++k) {
            Job job;
            anew = !openToScan(k, &job);
            if (job.fd >= 0)
                jobs.push_back(std::move(job));
        }
        if (!anew)
            scanAhead(jobs);
        for (Job& job : jobs) {
            if (!anew)
                walk(job);
            else if (job.fd >= 0)
                ::close(job.fd);
        }
        if (!anew)
            break;
    }
    const quint64 head = headNow();
    Change change;
    if (head == m_head && !m_chainStale && m_total == before)
        return change;
    change.changed = true;
    // The new saves lead back to the last one listed: they go on top.
    std::vector<int> newer;
    const int last = m_chain.empty() ? -1 : m_chain.back();
    // With nothing listed yet, or the list to be made anew, the line is
    // followed once, below.
    int k = last >= 0 && !m_chainStale ? headIndex(head) : -1;
    while (!m_chainStale && k >= 0 && k != last && newer.size() <= m_saves.size()) {
        newer.push_back(k);
        const quint64 parent = m_saves[size_t(k)].parent;
        k = parent != 0 ? saveIndex(parent) : -1;
    }
    if (!m_chainStale && last >= 0 && k == last && !newer.empty()) {
        m_chain.insert(m_chain.end(), newer.rbegin(), newer.rend());
        m_onChain.resize(m_saves.size(), 0);
        m_head = head;
        for (auto it = newer.rbegin(); it != newer.rend(); ++it) {
            m_onChain[size_t(*it)] = 1;
            const SaveRef& save = m_saves[size_t(*it)];
            m_prefix.push_back(m_prefix.back() + save.count);
            m_damage.entriesMissing += save.declared - save.count;
        }
        m_total = qsizetype(m_prefix.back());
        change.onlyAdded = true;
        change.added = m_total - before;
        return change;
    }
    rebuildChain(head);
    return change;
}

bool FolderReader::locate(qsizetype index, int* save, qint64* offset) const
{
    if (index < 0 || index >= m_total)
        return false;
    const qint64 fromOldest = qint64(m_total) - 1 - qint64(index);
    const auto found = std::upper_bound(m_prefix.begin(), m_prefix.end(), fromOldest);
    const size_t k = size_t(found - m_prefix.begin()) - 1;
    const SaveRef& ref = m_saves[size_t(m_chain[k])];
    // Newest first by save, each save's entries in the order of its list.
    const qint64 within = qint64(ref.count) - 1 - (fromOldest - m_prefix[k]);
    *save = m_chain[k];
    *offset = m_files[size_t(ref.file)]->entries[size_t(ref.first + within)];
    return true;
}

std::optional<Entry> FolderReader::readEntry(int fileIndex, qint64 offset)
{
    const int fd = fdOf(fileIndex);
    if (fd < 0)
        return std::nullopt;
    // Enough for an entry of a seat or two; a long one reads on.
    Span span(fd, 4096);
    return readEntryFrom(span, offset);
}

std::optional<Entry> FolderReader::readEntryFrom(Span& span, qint64 offset)
{
    const auto frameAt = [&span](qint64 at, qint64* next) -> QByteArrayView {
        const QByteArrayView head = span.get(at, Frames::FrameHead);
        const std::optional<quint32> length = head.isEmpty() ? std::nullopt : Frames::BodyLength(head);
        if (!length)
            return {};
        const QByteArrayView frame = span.get(at, Frames::FrameHead + qint64(*length));
        if (frame.isEmpty() ||
            !Frames::BodySound(frame.first(Frames::FrameHead), frame.sliced(Frames::FrameHead)))
            return {};
        *next = at + frame.size();
        return frame.sliced(Frames::FrameHead);
    };
    qint64 next = 0;
    const QByteArrayView body = frameAt(offset, &next);
    const std::optional<Frames::EntryHead> head = body.isEmpty() ? std::nullopt : Frames::ReadEntryHead(body);
    if (!head)
        return std::nullopt;
    Entry entry;
    entry.kind = head->kind;
    if (head->parts == 0) {
        std::optional<std::vector<Seat>> seats = Records::ReadSeats(body.sliced(head->seatsAt), head->seats);
        if (!seats)
            return std::nullopt;
        entry.seats = std::move(*seats);
    } else {
        entry.seats.reserve(head->seats);
        for (quint32 part = 0; part < head->parts; ++part) {
            const QByteArrayView partBody = frameAt(next, &next);
            const std::optional<Frames::PartHead> partHead =
                partBody.isEmpty() ? std::nullopt : Frames::ReadPartHead(partBody);
            if (!partHead || partHead->part != part || entry.seats.size() + partHead->seats > head->seats)
                return std::nullopt;
            std::optional<std::vector<Seat>> seats =
                Records::ReadSeats(partBody.sliced(partHead->seatsAt), partHead->seats);
            if (!seats)
                return std::nullopt;
            std::move(seats->begin(), seats->end(), std::back_inserter(entry.seats));
        }
        if (entry.seats.size() != head->seats)
            return std::nullopt;
    }
    if (!Records::Sound(entry))
        return std::nullopt;
    return entry;
}

std::optional<SaveStamp> FolderReader::stampOf(int save)
{
    const auto cached = m_stamps.constFind(save);
    if (cached != m_stamps.constEnd())
        return *cached;
    const SaveRef& ref = m_saves[size_t(save)];
    const int fd = fdOf(ref.file);
    if (fd < 0)
        return std::nullopt;
    char head[Frames::FrameHead];
    if (readAt(fd, head, Frames::FrameHead, ref.offset) != Frames::FrameHead)
        return std::nullopt;
    const std::optional<quint32> length = Frames::BodyLength(QByteArrayView(head, Frames::FrameHead));
    if (!length)
        return std::nullopt;
    QByteArray body(*length, Qt::Uninitialized);
    if (readAt(fd, body.data(), *length, ref.offset + Frames::FrameHead) != *length ||
        !Frames::BodySound(QByteArrayView(head, Frames::FrameHead), body))
        return std::nullopt;
    std::optional<SaveStamp> stamp = Records::ReadStamp(QByteArrayView(body).sliced(1));
    if (!stamp || stamp->id != ref.id)
        return std::nullopt;
    // The stamps of the rows on screen are asked for again and again.
    if (m_stamps.size() > 4096)
        m_stamps.clear();
    m_stamps.insert(save, *stamp);
    return stamp;
}

std::optional<Item> FolderReader::at(qsizetype index)
{
    int save = -1;
    qint64 offset = 0;
    if (!locate(index, &save, &offset))
        return std::nullopt;
    std::optional<SaveStamp> stamp = stampOf(save);
    std::optional<Entry> entry = stamp ? readEntry(m_saves[size_t(save)].file, offset) : std::nullopt;
    if (!entry)
        return std::nullopt;
    return Item{std::move(*stamp), std::move(*entry)};
}

std::vector<qsizetype> FolderReader::matching(const QString& text)
{
    std::vector<qsizetype> found;
    if (Rows::Trim(text).isEmpty()) {
        found.resize(size_t(m_total));
        for (qsizetype k = 0; k < m_total; ++k)
            found[size_t(k)] = k;
        return found;
    }
    // Each file read forward in large windows, oldest save first: a save's
    // entries lie one after another in its file, and a file's saves come in
    // its order.
    std::vector<std::unique_ptr<Span>> spans(m_files.size());
    for (size_t k = 0; k < m_chain.size(); ++k) {
        const SaveRef& save = m_saves[size_t(m_chain[k])];
        if (!spans[size_t(save.file)]) {
            const int fd = fdOf(save.file);
            if (fd < 0)
                continue;
            spans[size_t(save.file)] = std::make_unique<Span>(fd);
        }
        Span& span = *spans[size_t(save.file)];
        const std::vector<qint64>& entries = m_files[size_t(save.file)]->entries;
        for (quint32 within = 0; within < save.count; ++within) {
            const std::optional<Entry> entry = readEntryFrom(span, entries[size_t(save.first + within)]);
            if (entry && Matches(*entry, text, m_seatList))
                found.push_back(qsizetype(m_total) - 1 - qsizetype(m_prefix[k]) -
                                (qsizetype(save.count) - 1 - within));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

void FolderReader::forEachOldestFirst(const std::function<bool(const Item&)>& visit)
{
    for (const int save : m_chain) {
        const SaveRef& ref = m_saves[size_t(save)];
        const std::optional<SaveStamp> stamp = stampOf(save);
        for (quint32 k = 0; stamp && k < ref.count; ++k) {
            std::optional<Entry> entry =
                readEntry(ref.file, m_files[size_t(ref.file)]->entries[size_t(ref.first + k)]);
            if (entry && !visit(Item{*stamp, std::move(*entry)}))
                return;
        }
    }
}

} // namespace History
