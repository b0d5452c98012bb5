#include "ListStore.h"

#include "core/rows/Rows.h"
#include "core/store/FolderList.h"

namespace {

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
    installed() = std::move(store);
}

std::unique_ptr<SharedPlan> ListStore::eventPlan(const QString& path)
{
    return std::make_unique<FolderPlan>(path);
}

std::unique_ptr<SharedPlan> ListStore::seatListPlan()
{
    return std::make_unique<FolderPlan>(Rows::ProgramFolder() + FolderStore::SeatListName());
}

std::optional<QStringList> FolderStore::events()
{
    return EventArchives::ListArchives(Rows::ProgramFolder());
}

EventArchives::CreateResult FolderStore::createEvent(const QString& name, QString* path)
{
    return EventArchives::CreateArchive(Rows::ProgramFolder(), name, path);
}

EventArchives::DeleteResult FolderStore::deleteEvent(const QString& path, QString* holder)
{
    return EventArchives::DeleteArchive(path, holder);
}

QList<Presence::Visitor> FolderStore::openedBy(const QString& path)
{
    return Presence::Others(path);
}

FileStore::ReadFailure FolderStore::refusedEvent(const QString& path)
{
    return Rows::CheckListFile(path);
}

std::unique_ptr<SharedList> FolderStore::event(const QString& path)
{
    return std::make_unique<FolderList>(SharedList::Kind::Event, path);
}

std::unique_ptr<SharedList> FolderStore::seatList()
{
    return std::make_unique<FolderList>(SharedList::Kind::SeatList, Rows::ProgramFolder() + SeatListName());
}

std::optional<RowList> FolderStore::seatListRows()
{
    return Rows::LoadRows(Rows::ProgramFolder() + SeatListName(), nullptr, &m_refused);
}
