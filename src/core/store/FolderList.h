#pragma once

#include "core/sharing/Presence.h"
#include "core/sharing/SharedSave.h"
#include "core/sharing/WorkingCopy.h"
#include "core/store/SharedList.h"

#include <map>

/// A list kept as a file of the program folder, which other workstations
/// may share: saved under the save lock with a merge by seat, its unsaved
/// changes kept in a working copy beside it, its presence marked, other
/// desks' saves noticed by the file's status.
class FolderList : public SharedList {
    Q_OBJECT
public:
    FolderList(Kind kind, const QString& path, QObject* parent = nullptr);
    ~FolderList() override;

    QString path() const { return m_path; }

    Opened open() override;
    QList<Presence::Visitor> others() override;
    QList<Recovery> recoverable() override;
    Update recover(const Recovery& recovery, const RowList& shown) override;
    void discard(const Recovery& recovery) override;
    void changed(const RowList& shown) override;
    std::optional<Hold> heldElsewhere(const RowList& shown, int position) override;
    std::optional<RowMerge::Contest> changedElsewhere(const RowList& shown, int position) override;
    std::optional<Update> takeInChanges(const RowList& shown) override;
    SharedSave::Result save(const RowList& shown, const SaveOptions& options) override;
    void close() override;
    const RowList& loaded() const override { return m_loaded; }

private:
    void loadedNow(RowList rows);
    RowMerge::Changes changesOf(const RowList& shown);
    bool keepRewrittenRows(const RowList& shown);

    QString m_path;
    RowList m_loaded;
    bool m_loadedExisted = false;
    bool m_copyWritten = false;
    // The encoded change of each row rewritten in place, with the row it was
    // made for: a booking re-encodes its own row only.
    struct Record {
        QByteArray row;
        QByteArray encoded;
    };
    std::map<int, Record> m_records;
    SharedSave::DiskWatch m_watch;
    Presence::Mark m_presence;
    QList<WorkingCopy::Copy> m_recoverable;
};
