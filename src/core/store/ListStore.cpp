/*
 * Chooses the store that serves the whole program and answers its requests for lists kept as files
 * of the program folder. The folder store has no state of its own: a request about one list turns
 * it into a path through placeOf and hands that path on, so placeOf decides which file is read,
 * shared or deleted. Listing and creating events work on the folder itself.
 */
#include "ListStore.h"

#include "core/history/FolderHistoryReader.h"
#include "core/rows/Rows.h"
#include "core/sharing/Presence.h"
#include "core/store/EventArchives.h"
#include "core/store/FolderBackend.h"

namespace {

// Built on first use, so a store can be installed however early in the start-up.
std::unique_ptr<ListStore>& installed()
{
    static std::unique_ptr<ListStore> store;
    return store;
}

} // namespace

ListStore& ListStore::Installed()
{
    static FolderStore folder;
    return installed() ? *installed() : folder;
}

void ListStore::Install(std::unique_ptr<ListStore> store)
{
    // Destroys the store installed before: a reference to it from Installed must not be used after
    // this.
    installed() = std::move(store);
}

ListStore::Listing FolderStore::events()
{
    Listing listing;
    // No answer leaves events unset, which is different from a folder without events: that gives
    // an empty list.
    if (const std::optional<QStringList> files = EventArchives::ListArchives(::Rows::ProgramFolder())) {
        QList<ListRef> events;
        events.reserve(files->size());
        for (const QString& file : *files)
            events.append({ListKind::Event, EventArchives::EventName(file), file});
        listing.events = std::move(events);
    }
    return listing;
}

ListStore::Creation FolderStore::createEvent(const QString& name)
{
    return {EventArchives::CreateArchive(::Rows::ProgramFolder(), name), std::nullopt};
}

ListStore::Deletion FolderStore::deleteEvent(const ListRef& event)
{
    Deletion deletion;
    deletion.result = EventArchives::DeleteArchive(placeOf(event), &deletion.holder);
    return deletion;
}

QList<ListTypes::Visitor> FolderStore::openedBy(const ListRef& list)
{
    QList<ListTypes::Visitor> visitors;
    for (const Presence::Visitor& visitor : Presence::Others(placeOf(list)))
        visitors.append({visitor.host, visitor.since, visitor.thisWorkstation});
    return visitors;
}

std::optional<StoreFailure> FolderStore::refused(const ListRef& list)
{
    const FileStore::ReadFailure refused = Rows::CheckListFile(placeOf(list));
    if (!refused.failed())
        return std::nullopt;
    return StoreFailure::Refusal(list.name, refused, list.shownName());
}

QString FolderStore::placeOf(const ListRef& list) const
{
    // A place is a file name of the folder as listed: never a way out of it.
    const bool listed = !list.place.isEmpty() && !list.place.contains(QLatin1Char('/')) &&
                        list.place != QLatin1String(".") && list.place != QLatin1String("..");
    // Any other place falls back to the name: for the event "Gala", the place "../a.eve" contains
    // a slash, so the path ends in "Gala.eve".
    return Rows::ProgramFolder() + (listed ? list.place : list.fileName());
}

std::unique_ptr<SharedPlan> FolderStore::plan(const ListRef& list)
{
    return std::make_unique<FolderPlan>(placeOf(list));
}

std::unique_ptr<History::Reader> FolderStore::history(const ListRef& list)
{
    return std::make_unique<History::FolderReader>(placeOf(list), !list.isEvent());
}

std::unique_ptr<ListBackend> FolderStore::backend(const ListRef& list)
{
    return std::make_unique<FolderBackend>(placeOf(list), list.name, !list.isEvent(), list.shownName());
}

ListStore::SeatRows FolderStore::seatListRows()
{
    SeatRows read;
    FileStore::ReadFailure refused;
    read.rows = Rows::LoadRows(placeOf(ListRef::SeatList()), &refused);
    // A seat list nobody saved is no list, and no failure.
    if (!read.rows && refused.cause != FileStore::ReadFailure::Cause::Missing)
        read.failure = StoreFailure::Refusal(QString(), refused);
    return read;
}
