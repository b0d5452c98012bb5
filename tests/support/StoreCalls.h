#pragma once

#include "core/store/EventArchives.h"
#include "core/store/ListStore.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <optional>

// The store's calls as the tests make them: events named by the archive
// path a folder gives them, which is what the tests compare.

/// The event whose archive (as a folder would name it) is path.
inline ListRef EventOf(const QString& path)
{
    const QString file = QFileInfo(path).fileName();
    return {ListKind::Event, EventArchives::EventName(file), file};
}

/// Creates the event and gives where the store keeps it.
inline ListStore::Created CreateEvent(ListStore& store, const QString& name, QString* path = nullptr)
{
    const ListStore::Created created = store.createEvent(name).result;
    if (path && created != ListStore::Created::Refused)
        *path = store.placeOf(ListRef::Event(name));
    return created;
}

/// The events' archive file names, as a chooser lists them.
inline std::optional<QStringList> EventFiles(ListStore& store)
{
    const ListStore::Listing listing = store.events();
    if (!listing.events)
        return std::nullopt;
    QStringList files;
    for (const ListRef& event : *listing.events)
        files.append(event.shownName());
    return files;
}

/// Deletes the event whose archive is path; holder receives who is saving it.
inline ListStore::Deleted DeleteEvent(ListStore& store, const QString& path, QString* holder = nullptr)
{
    const ListStore::Deletion deletion = store.deleteEvent(EventOf(path));
    if (holder)
        *holder = deletion.holder;
    return deletion.result;
}
