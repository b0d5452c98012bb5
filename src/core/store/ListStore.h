#pragma once

#include "core/history/HistoryReader.h"
#include "core/rows/RowList.h"
#include "core/store/ListBackend.h"
#include "core/store/ListRef.h"
#include "core/store/ListSession.h"
#include "core/store/ListTypes.h"
#include "core/store/SharedPlan.h"
#include "core/store/StoreFailure.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

/// Where an installation keeps its lists: the master seat list and one list
/// per event. The program folder (FolderStore) out of the box; a database
/// server when the installation's settings name one. The windows reach the
/// lists only through the store installed, naming them as lists (ListRef);
/// every call returns what came of it, failures included, as values.
class ListStore {
public:
    virtual ~ListStore() = default;

    /// The store the windows use: the one installed, or the program folder.
    static ListStore& Installed();
    /// Installs a store for the rest of the run (nullptr: the program folder again).
    static void Install(std::unique_ptr<ListStore> store);

    /// The events, by name ignoring letter case, ties by the exact name,
    /// each named exactly as kept; nothing, with why, when they cannot be
    /// listed. A screen hands an event back as it was listed.
    struct Listing {
        std::optional<QList<ListRef>> events;
        std::optional<StoreFailure> failure;
    };
    virtual Listing events() = 0;

    using Created = ListTypes::Created;
    struct Creation {
        Created result = Created::Failed;
        std::optional<StoreFailure> failure;
    };
    /// Creates the empty event of a trimmed name: refused for a name that
    /// could not be an archive's file name in a folder (the lists may go back
    /// to one), already used for a name equal to an existing event's ignoring
    /// letter case.
    virtual Creation createEvent(const QString& name) = 0;

    using Deleted = ListTypes::Deleted;
    struct Deletion {
        Deleted result = Deleted::Failed;
        /// Busy: the workstation saving it (empty when it does not say).
        QString holder;
        std::optional<StoreFailure> failure;
    };
    virtual Deletion deleteEvent(const ListRef& event) = 0;

    /// The other desks and windows that have the list open.
    virtual QList<ListTypes::Visitor> openedBy(const ListRef& list) = 0;
    /// Why the list could not be opened, as far as can be told without
    /// reading it (a store that keeps files: a missing file, a link, a
    /// special file, one too large); nothing otherwise.
    virtual std::optional<StoreFailure> refused(const ListRef& list) = 0;
    /// Where the store keeps the list, in its own words (for a folder, the
    /// file's full path).
    virtual QString placeOf(const ListRef& list) const = 0;

    /// The seat plan of the list, kept where the list is.
    virtual std::unique_ptr<SharedPlan> plan(const ListRef& list) = 0;
    /// The list's history as a window reads it while it is open: its saved
    /// changes, newest first, kept where the list is.
    virtual std::unique_ptr<History::Reader> history(const ListRef& list) = 0;

    /// The list as a screen holds it.
    std::unique_ptr<ListSession> open(const ListRef& list) { return std::make_unique<ListSession>(list, backend(list)); }

    /// The master seat list as saved, for an event to import: no rows and no
    /// failure when nobody has saved one.
    struct SeatRows {
        std::optional<RowList> rows;
        std::optional<StoreFailure> failure;
    };
    virtual SeatRows seatListRows() = 0;

protected:
    virtual std::unique_ptr<ListBackend> backend(const ListRef& list) = 0;
};

/// The lists as files of the program folder.
class FolderStore : public ListStore {
public:
    Listing events() override;
    Creation createEvent(const QString& name) override;
    Deletion deleteEvent(const ListRef& event) override;
    QList<ListTypes::Visitor> openedBy(const ListRef& list) override;
    std::optional<StoreFailure> refused(const ListRef& list) override;
    QString placeOf(const ListRef& list) const override;
    std::unique_ptr<SharedPlan> plan(const ListRef& list) override;
    std::unique_ptr<History::Reader> history(const ListRef& list) override;
    SeatRows seatListRows() override;

protected:
    std::unique_ptr<ListBackend> backend(const ListRef& list) override;
};
