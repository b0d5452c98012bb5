#pragma once

#include "core/files/FileStore.h"
#include "core/rows/RowList.h"
#include "core/sharing/Presence.h"
#include "core/sharing/StoreFailure.h"
#include "core/store/EventArchives.h"
#include "core/store/SharedList.h"
#include "core/store/SharedPlan.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

/// Where an installation keeps its lists: the master seat list and one list
/// per event. The program folder (FolderStore) out of the box; a database
/// server when the installation's settings name one. The windows reach the
/// lists only through the store installed.
///
/// An event is named as in a folder, by its archive path: the program folder
/// followed by the event name and ".eve" (a store that keeps no files reads
/// the event name from it).
class ListStore {
public:
    virtual ~ListStore() = default;

    /// The store the windows use: the one installed, or the program folder.
    static ListStore& Installed();
    /// Installs a store for the rest of the run (nullptr: the program folder again).
    static void Install(std::unique_ptr<ListStore> store);

    /// The events' archive file names ("<name>.eve"), by name ignoring letter
    /// case, ties by the exact name; nothing when they cannot be listed.
    virtual std::optional<QStringList> events() = 0;
    /// Creates the empty event of a trimmed name; path receives its archive
    /// path once the name is known to be plain.
    virtual EventArchives::CreateResult createEvent(const QString& name, QString* path) = 0;
    /// Deletes the event at path; holder names the workstation saving it (Busy).
    virtual EventArchives::DeleteResult deleteEvent(const QString& path, QString* holder) = 0;
    /// The other desks and windows that have the event at path open.
    virtual QList<Presence::Visitor> openedBy(const QString& path) = 0;

    /// Why the event at path could not be opened, as far as can be told
    /// without reading it (a store that keeps files: a missing file, a link,
    /// a special file, one too large); no failure otherwise.
    virtual FileStore::ReadFailure refusedEvent(const QString& path)
    {
        (void)path;
        return {};
    }

    /// The event at path, or the master seat list, as a screen holds it.
    virtual std::unique_ptr<SharedList> event(const QString& path) = 0;
    virtual std::unique_ptr<SharedList> seatList() = 0;
    /// The master seat list as saved, for an event to import; nothing when it
    /// cannot be read.
    virtual std::optional<RowList> seatListRows() = 0;

    /// The seat plan of the event at path, or of the master seat list, kept
    /// with the list: a file beside the list's file unless the store keeps
    /// its lists elsewhere.
    virtual std::unique_ptr<SharedPlan> eventPlan(const QString& path);
    virtual std::unique_ptr<SharedPlan> seatListPlan();

    /// Why the last call failed when the store could not reach its server
    /// or the server refused (events() without a list, createEvent() or
    /// deleteEvent() Failed, seatListRows() without rows); nothing when the
    /// store keeps files, or the last call did not fail that way.
    virtual std::optional<StoreFailure> lastFailure() const { return std::nullopt; }
    /// Why the last seatListRows() of a store that keeps files found no rows
    /// (Missing when nobody has saved the list yet); no failure otherwise.
    virtual FileStore::ReadFailure lastRefusal() const { return {}; }
};

/// The lists as files of the program folder.
class FolderStore : public ListStore {
public:
    /// The master seat list's file name.
    static QString SeatListName() { return QStringLiteral("Elenco_Posti.lst"); }

    std::optional<QStringList> events() override;
    EventArchives::CreateResult createEvent(const QString& name, QString* path) override;
    EventArchives::DeleteResult deleteEvent(const QString& path, QString* holder) override;
    QList<Presence::Visitor> openedBy(const QString& path) override;
    FileStore::ReadFailure refusedEvent(const QString& path) override;
    std::unique_ptr<SharedList> event(const QString& path) override;
    std::unique_ptr<SharedList> seatList() override;
    std::optional<RowList> seatListRows() override;
    FileStore::ReadFailure lastRefusal() const override { return m_refused; }

private:
    FileStore::ReadFailure m_refused;
};
