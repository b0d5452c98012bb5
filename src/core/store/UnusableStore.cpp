/*
 * Answers every request of a store that cannot be used with the one StoreFailure it was built
 * with, or with an empty result where there is no place for a failure. The store hands out a
 * backend, a plan and a history reader that do no input or output of their own. The backend and
 * the plan hold their own copy of the failure, so they do not depend on the store's lifetime.
 */
#include "UnusableStore.h"

#include "core/history/HistoryReader.h"

namespace {

class UnusableBackend : public ListBackend {
public:
    explicit UnusableBackend(const StoreFailure& failure) : m_failure(failure) {}

    ListTypes::Opened open() override
    {
        ListTypes::Opened opened;
        // Unreadable rather than Missing: Missing would pass for a list nobody has saved yet,
        // which a screen may fill and save.
        opened.status = ListTypes::Opened::Status::Unreadable;
        opened.failure = m_failure;
        return opened;
    }
    void close() override {}
    QList<ListTypes::Visitor> others() override { return {}; }
    std::optional<ListTypes::Incoming> takeIn() override { return std::nullopt; }
    void takenIn() override {}
    std::optional<RowList> peek() override { return std::nullopt; }
    // Gives the caller's own rows back with the failure, so that a screen taking saved.rows after
    // a failed save still has what it showed.
    ListTypes::Saved commit(const Commit& commit) override
    {
        ListTypes::Saved saved;
        saved.outcome = ListTypes::Outcome::Failed;
        saved.rows = commit.shown;
        saved.failure = m_failure;
        return saved;
    }
    // False tells the caller that no copy of the unsaved changes was kept.
    bool keepCopy(RowMerge::Identity, const QList<QByteArray>&) override { return false; }
    void dropCopy() override {}
    void discard(const WorkingCopy::Copy&) override {}
    QList<WorkingCopy::Held> heldOf(QByteArrayView, RowMerge::Identity) override { return {}; }

private:
    StoreFailure m_failure;
};

class UnusablePlan : public SharedPlan {
public:
    explicit UnusablePlan(const StoreFailure& failure) : m_failure(failure) {}

    Opened load() override
    {
        Opened opened;
        // Set explicitly because Opened starts as Missing, which would mean that the list merely
        // has no plan.
        opened.status = Status::Unreadable;
        opened.failure = m_failure;
        return opened;
    }
    Result save(const QByteArray&) override
    {
        Result result;
        result.outcome = Outcome::Failed;
        result.failure = m_failure;
        return result;
    }

private:
    StoreFailure m_failure;
};

// No list of such a store ever opens, so no window asks for its history;
// one that did would find it empty.
class UnusableHistory : public History::Reader {
public:
    Change refresh() override { return {}; }
    qsizetype count() const override { return 0; }
    std::optional<History::Item> at(qsizetype) override { return std::nullopt; }
    std::vector<qsizetype> matching(const QString&) override { return {}; }
    History::Damage damage() const override { return {}; }
    bool seatList() const override { return false; }
};

} // namespace

// Only failure is filled in; the event window's listArchives turns it into a warning when events
// is unset.
ListStore::Listing UnusableStore::events()
{
    Listing listing;
    listing.failure = m_failure;
    return listing;
}

ListStore::Creation UnusableStore::createEvent(const QString&)
{
    return {Created::Failed, m_failure};
}

ListStore::Deletion UnusableStore::deleteEvent(const ListRef&)
{
    Deletion deletion;
    deletion.failure = m_failure;
    return deletion;
}

std::unique_ptr<SharedPlan> UnusableStore::plan(const ListRef&)
{
    return std::make_unique<UnusablePlan>(m_failure);
}

// The reader takes no failure, since its interface here answers only with items, counts and
// damage.
std::unique_ptr<History::Reader> UnusableStore::history(const ListRef&)
{
    return std::make_unique<UnusableHistory>();
}

ListStore::SeatRows UnusableStore::seatListRows()
{
    SeatRows rows;
    rows.failure = m_failure;
    return rows;
}

std::unique_ptr<ListBackend> UnusableStore::backend(const ListRef&)
{
    return std::make_unique<UnusableBackend>(m_failure);
}
