#pragma once

#include "core/plan/PlanFile.h"
#include "core/plan/SeatPlan.h"
#include "core/store/SharedPlan.h"
#include "kit/SharingNotices.h"

#include <QObject>

#include <memory>

class BoundPlan;

/// Keeps a screen's seat plan and the plan kept with its list in step: read
/// when the screen opens the list (what could not be read, and seats the
/// list does not hold, are told once the screen is up), changed only on the
/// screen (the editor, an import, a seat renamed in the list), saved with
/// the list by "Salva e chiudi", and read again when another desk's save of
/// the list comes in and nothing was changed here. Of two desks changing the
/// plan at once the second is told, keeps its version on screen, and saving
/// again replaces the other's.
class SharedPlanLink : public QObject {
    Q_OBJECT
public:
    SharedPlanLink(BoundPlan* plan, SharingNotices::ListKind kind, QObject* parent = nullptr);
    ~SharedPlanLink() override;

    /// Reads the plan of the list just opened on the screen.
    void open(std::unique_ptr<SharedPlan> stored);
    /// The screen's plan is replaced (the editor, an import): kept unsaved.
    void setPlan(SeatPlan plan);
    bool hasUnsavedChanges() const { return m_unsaved; }
    /// Whether the list has a plan that could not be read (never saved over).
    bool isUnreadable() const { return m_unreadable; }
    /// Reads the plan again unless it was changed here.
    void reload();
    /// "Salva e chiudi", once the list is saved: saves the plan when it was
    /// changed here. True when the screen may close.
    bool save();
    /// The screen closed: the plan is left, its changes dropped.
    void closed();

    /// What opening said of the plan: the problems of a damaged file, the
    /// seats not in the list. Empty when all was well.
    QString openingNotice() const { return m_notice; }
    /// The warning about a plan that could not be read or held damaged parts.
    static QString DescribeProblems(SharingNotices::ListKind kind, const QList<PlanFile::Problem>& problems,
                                    const QStringList& missing);

private:
    void read(bool tell);
    bool saveOnce(bool* retry);

    BoundPlan* m_plan;
    SharingNotices::ListKind m_kind;
    std::unique_ptr<SharedPlan> m_stored;
    bool m_unsaved = false;
    bool m_unreadable = false;
    QString m_notice;
};
