/*
 * Loads a seat plan from its store into the BoundPlan on screen, tracks whether it was changed
 * here, and writes it back, asking the user where the store is busy. open() hands over the store;
 * without one save() and reload() have nothing to do. The unsaved flag steers the rest: edits set
 * it, a read or a successful save clears it, and reload() holds back while it is set. Warnings are
 * put together from the problems the parser reports and the seats the binding misses.
 */
#include "SharedPlanLink.h"

#include "core/plan/BoundPlan.h"
#include "kit/MessageBox.h"
#include "kit/PlanNotices.h"
#include "kit/StoreNotices.h"

namespace {

bool isEvent(SharingNotices::ListKind kind)
{
    return kind == SharingNotices::ListKind::Event;
}

QString whose(SharingNotices::ListKind kind)
{
    return isEvent(kind) ? QStringLiteral("la pianta di questo evento")
                         : QStringLiteral("la pianta dei posti");
}

// Puts at most atMost names in guillemets and counts the rest: 12 names with atMost 10 give ten
// quoted names followed by " e altri 2".
QString quoted(const QStringList& names, int atMost)
{
    QStringList shown;
    for (qsizetype i = 0; i < names.size() && i < atMost; ++i)
        shown.append(QStringLiteral("\u00AB%1\u00BB").arg(names[i]));
    QString text = shown.join(QStringLiteral(", "));
    if (names.size() > atMost)
        text += QStringLiteral(" e altri %1").arg(names.size() - atMost);
    return text;
}

} // namespace

SharedPlanLink::SharedPlanLink(BoundPlan* plan, SharingNotices::ListKind kind, QObject* parent)
    : QObject(parent), m_plan(plan), m_kind(kind)
{
    // A seat renamed in the list takes its cell along: a change of the plan.
    connect(plan, &BoundPlan::planEdited, this, [this] { m_unsaved = true; });
}

SharedPlanLink::~SharedPlanLink() = default;

QString SharedPlanLink::DescribeProblems(SharingNotices::ListKind kind,
                                         const QList<PlanFile::Problem>& problems, const QStringList& missing)
{
    QStringList parts;
    if (!problems.isEmpty()) {
        // A problem with a line above 0 is prefixed with it, as in "riga 7: "; otherwise its text
        // stands alone.
        QStringList lines;
        for (const PlanFile::Problem& problem : problems)
            lines.append(
                problem.line > 0
                    ? QStringLiteral("riga %1: %2").arg(problem.line).arg(PlanNotices::Problem(problem))
                    : PlanNotices::Problem(problem));
        parts.append(QStringLiteral("Attenzione: ") + whose(kind) +
                     QStringLiteral(" contiene parti che non è stato possibile leggere; viene mostrata senza "
                                    "di esse.\r\n\r\n") +
                     lines.join(QStringLiteral(";\r\n")) + QLatin1Char('.'));
    }
    // When both kinds of trouble are present this becomes a second paragraph, so it opens with
    // "Inoltre la pianta" instead of repeating the warning's lead.
    if (!missing.isEmpty()) {
        parts.append((problems.isEmpty() ? QStringLiteral("Attenzione: ") + whose(kind)
                                         : QStringLiteral("Inoltre la pianta")) +
                     QStringLiteral(" indica posti che non sono nell'elenco: ") + quoted(missing, 10) +
                     QStringLiteral(". Sono mostrati come riquadri punteggiati con un punto di domanda."));
    }
    return parts.join(QStringLiteral("\r\n\r\n"));
}

// stored must not be null: read() calls load() on it unchecked.
void SharedPlanLink::open(std::unique_ptr<SharedPlan> stored)
{
    m_stored = std::move(stored);
    read(true);
}

void SharedPlanLink::read(bool tell)
{
    // Reset before loading, so that no flag or notice of the previous read survives whichever
    // branch is taken; the Missing branch returns early and relies on it.
    m_unsaved = false;
    m_unreadable = false;
    m_notice.clear();
    const SharedPlan::Opened opened = m_stored->load();
    switch (opened.status) {
    case SharedPlan::Status::Missing:
        m_plan->setPlan(SeatPlan());
        return;
    case SharedPlan::Status::Unreadable:
        // Missing shows an empty plan too, but here the flag also keeps reload() from reading
        // again until the list is closed or opened anew.
        m_unreadable = true;
        m_plan->setPlan(SeatPlan());
        if (opened.failure)
            m_notice = StoreNotices::Describe(*opened.failure);
        else
            m_notice = QStringLiteral("Attenzione: non è stato possibile leggere ") + whose(m_kind) +
                       QStringLiteral(" (") + PlanNotices::Unread(opened) +
                       QStringLiteral("). La pianta non viene mostrata e non verrà sostituita.");
        break;
    case SharedPlan::Status::Loaded: {
        PlanFile::Read read = PlanFile::Parse(opened.bytes);
        m_plan->setPlan(std::move(read.plan));
        m_notice = DescribeProblems(m_kind, read.problems, m_plan->binding().missing(m_plan->plan()));
        break;
    }
    }
    // Queued, so the warning appears once control is back in the event loop rather than inside
    // open(). The lambda holds its own copy of the text, since m_notice may change before it runs.
    if (tell && !m_notice.isEmpty())
        QMetaObject::invokeMethod(
            this, [notice = m_notice] { ShowWarning(notice); }, Qt::QueuedConnection);
}

void SharedPlanLink::setPlan(SeatPlan plan)
{
    m_plan->setPlan(std::move(plan));
    m_unsaved = true;
}

void SharedPlanLink::reload()
{
    if (m_stored && !m_unsaved && !m_unreadable)
        read(false);
}

bool SharedPlanLink::save()
{
    if (!m_stored || !m_unsaved)
        return true;
    // Repeats while the store is busy and the user agrees to try again; the other outcomes leave
    // retry false and end the loop.
    for (;;) {
        bool retry = false;
        const bool saved = saveOnce(&retry);
        if (!retry)
            return saved;
    }
}

bool SharedPlanLink::saveOnce(bool* retry)
{
    const SharedPlan::Result result =
        m_stored->save(m_plan->plan().isEmpty() ? QByteArray() : PlanFile::Write(m_plan->plan()));
    switch (result.outcome) {
    case SharedPlan::Outcome::Saved:
        m_unsaved = false;
        return true;
    // m_unsaved stays set, so the next save() tries again instead of reporting that the screen may
    // close.
    case SharedPlan::Outcome::ChangedElsewhere:
        ShowWarning(
            QStringLiteral("Attenzione: nel frattempo un'altra postazione ha salvato una pianta diversa, "
                           "quindi ") +
            whose(m_kind) +
            QStringLiteral(" mostrata qui non è stata salvata; l'elenco dei posti è salvato.\r\n\r\n"
                           "Per sostituire la pianta dell'altra postazione con quella mostrata premere di "
                           "nuovo Salva e chiudi; per vedere quella dell'altra postazione chiudere la "
                           "finestra senza salvare e aprirla di nuovo."));
        return false;
    case SharedPlan::Outcome::Busy: {
        const QString holder =
            result.holder.isEmpty() ? QStringLiteral("un'altra postazione") : result.holder;
        *retry =
            AskConfirmation(QStringLiteral("Attenzione: ") + whose(m_kind) +
                            QStringLiteral(" è in uso da %1, che la sta salvando in questo momento.\r\n\r\n"
                                           "Riprovare?")
                                .arg(holder));
        return false;
    }
    case SharedPlan::Outcome::Failed:
        break;
    }
    if (result.failure)
        ShowWarning(StoreNotices::Describe(*result.failure));
    else
        ShowPlainMessage(QStringLiteral("Attenzione: il sistema non permette di salvare ") + whose(m_kind) +
                         QStringLiteral(".\n\r\n\rAccertarsi che il file non sia già aperto."));
    return false;
}

void SharedPlanLink::closed()
{
    // Without a store save() answers true and reload() does nothing; the plan held by m_plan is
    // left untouched.
    m_stored.reset();
    m_unsaved = false;
    m_unreadable = false;
    m_notice.clear();
}
