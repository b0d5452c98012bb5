#pragma once

#include "core/history/FolderHistory.h"
#include "core/sharing/Presence.h"
#include "core/sharing/SharedSave.h"
#include "core/store/ListBackend.h"

#include <memory>

class QFileSystemWatcher;

/// A list kept as a file of the program folder, which other workstations
/// may share: saved under the save lock with the merge the session gives,
/// its unsaved changes kept in a working copy beside it, its presence
/// marked, other desks' saves noticed by the file's status: at once where the
/// file system tells of changes (a local folder), at the session's next look
/// where it does not (most network shares).
class FolderBackend : public ListBackend {
    Q_OBJECT
public:
    /// path: the list's file; name: the event's name (empty for the seat
    /// list); fileName: the file's name as shown (empty: as the name makes it).
    FolderBackend(const QString& path, const QString& name, bool seatList,
                  const QString& fileName = QString(), QObject* parent = nullptr);
    ~FolderBackend() override;

    QString path() const { return m_path; }

    ListTypes::Opened open() override;
    void close() override;
    QList<ListTypes::Visitor> others() override;
    std::optional<RowList> takeIn() override;
    std::optional<RowList> peek() override;
    ListTypes::Saved commit(const Commit& commit) override;
    bool keepCopy(RowMerge::Identity identity, const QList<QByteArray>& records) override;
    void dropCopy() override;
    QList<WorkingCopy::Copy> leftBehind() override;
    void discard(const WorkingCopy::Copy& copy) override;
    QList<WorkingCopy::Held> heldOf(QByteArrayView seat, RowMerge::Identity identity) override;

private:
    void listen();

    QString m_path;
    QString m_name;
    bool m_seatList;
    QString m_fileName;
    RowList m_loaded;
    bool m_loadedExisted = false;
    SharedSave::DiskWatch m_watch;
    Presence::Mark m_presence;
    std::unique_ptr<QFileSystemWatcher> m_notices;
    // The list's history beside it, kept for the whole session: a save's
    // fingerprints then cost only the rows it changed.
    History::FolderLog m_log;
};
