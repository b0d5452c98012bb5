#pragma once

#include "core/store/ListStore.h"

/// The store of an installation whose lists cannot be reached at all (the
/// server it names cannot be used): every call fails with the one failure,
/// and nothing is ever written.
class UnusableStore : public ListStore {
public:
    explicit UnusableStore(StoreFailure failure) : m_failure(std::move(failure)) {}

    Listing events() override;
    Creation createEvent(const QString& name) override;
    Deletion deleteEvent(const ListRef& event) override;
    QList<ListTypes::Visitor> openedBy(const ListRef&) override { return {}; }
    std::optional<StoreFailure> refused(const ListRef&) override { return m_failure; }
    QString placeOf(const ListRef& list) const override { return list.fileName(); }
    std::unique_ptr<SharedPlan> plan(const ListRef& list) override;
    std::unique_ptr<History::Reader> history(const ListRef& list) override;
    SeatRows seatListRows() override;

    const StoreFailure& failure() const { return m_failure; }

protected:
    std::unique_ptr<ListBackend> backend(const ListRef& list) override;

private:
    StoreFailure m_failure;
};
