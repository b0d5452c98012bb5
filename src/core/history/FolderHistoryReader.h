#pragma once

#include "core/history/FolderHistory.h"
#include "core/history/HistoryReader.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <sys/types.h>
#include <vector>

/// A list's history in a folder as a window lists it: every workstation's
/// file read once and then only where it grew (its status looked at, as
/// the working copies are), the saves followed from the one the seal names
/// back to the first, newest first. Per entry it keeps where its frame
/// starts; the entry is read when asked for. A damaged stretch of a file is
/// passed over to the next sound frame and told in damage(); a file that
/// is a link or anything but a regular file is not read, nor a file past
/// Frames::MaxFileBytes beyond that size; a hole in a file is passed over
/// unread. A large history is read by a few threads at once, stretch by
/// stretch.
namespace History {

class FolderReader : public Reader {
public:
    /// seatList: the list is the seat list, whose rows are seat names.
    FolderReader(QString listPath, bool seatList);
    ~FolderReader() override;
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    Change refresh() override;
    qsizetype count() const override { return m_total; }
    std::optional<Item> at(qsizetype index) override;
    std::vector<qsizetype> matching(const QString& text) override;
    Damage damage() const override { return m_damage; }
    bool seatList() const override { return m_seatList; }

    /// Every entry, oldest first, until visit says false.
    void forEachOldestFirst(const std::function<bool(const Item&)>& visit);

    /// Files are read by several threads at once in stretches of this many
    /// bytes (8 MB; 0 for that); tests make them small.
    static void SetStretchForTesting(qint64 bytes);

private:
    struct File;
    class Span;
    struct SaveRef {
        quint64 id = 0;
        quint64 parent = 0;
        quint64 replaced = 0;
        quint64 produced = 0;
        int file = -1;
        qint64 offset = 0;
        // Its entries: [first, first + count) of its file's entries.
        qint64 first = 0;
        quint32 count = 0;
        quint32 declared = 0;
    };

    struct Scanned;
    static Scanned scanAt(Span& span, qint64 at, qint64 end);
    struct Job;
    static void scanAhead(std::vector<Job>& jobs);
    bool openToScan(int index, Job* job);
    void walk(Job& job);
    void takeRun(File& file, int fileIndex, const Scanned& run, const std::vector<qint64>& places);
    void handleFrame(int fileIndex, const Scanned& item);
    quint64 listFingerprint();
    quint64 headNow();
    int byProduced(quint64 fingerprint, const std::vector<char>& visited);
    int headIndex(quint64 head);
    int before(int save, const std::vector<char>& visited);
    void rebuildChain(quint64 head);
    void rebuildPrefix();
    void resetAll();
    bool locate(qsizetype index, int* save, qint64* offset) const;
    std::optional<Entry> readEntry(int fileIndex, qint64 offset);
    std::optional<Entry> readEntryFrom(Span& span, qint64 offset);
    bool onChain(int save) const
    {
        return save >= 0 && size_t(save) < m_onChain.size() && m_onChain[size_t(save)];
    }
    std::optional<SaveStamp> stampOf(int save);
    int fdOf(int fileIndex);

    QString m_listPath;
    bool m_seatList;
    std::vector<File*> m_files;
    std::vector<SaveRef> m_saves;
    // The saves by identity: open addressing over the identities, which
    // are drawn at random (0 is none).
    class SaveIds {
    public:
        bool insert(quint64 id, int index);
        int find(quint64 id) const;
        void clear();

    private:
        void grow();
        struct Slot {
            quint64 id = 0;
            int index = -1;
        };
        std::vector<Slot> m_slots;
        size_t m_count = 0;
    };
    SaveIds m_byId;
    int saveIndex(quint64 id) const { return m_byId.find(id); }
    // Saves from the first to the newest, and the entries before each.
    std::vector<int> m_chain;
    std::vector<char> m_onChain;
    std::vector<qint64> m_prefix;
    qsizetype m_total = 0;
    quint64 m_head = 0;
    bool m_chainStale = false;
    std::vector<quint64> m_sealEarlier;
    Damage m_damage;
    QByteArray m_listStamp;
    quint64 m_listFingerprint = 0;
    QHash<int, SaveStamp> m_stamps;
};

} // namespace History
