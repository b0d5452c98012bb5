/*
 * Presents a seat plan to assistive technology as a list with one item for each seat index of the
 * view. The factory wraps a SeatPlanView in the list object, which makes an item the first time
 * its index is asked for and keeps the registered id. An item holds little more than its index and
 * reads name, place and state from the view at each question, so nothing has to be kept in step.
 * Both sides compare the view's generation number: once the seats are laid out anew, old items
 * turn invalid and the list drops them. Actions go back through the view's cursor and its signal.
 */
#include "SeatPlanAccessible.h"

#include "core/plan/BoundPlan.h"
#include "core/rows/RowListModel.h"
#include "kit/SeatPlanView.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// One seat, known by its index in the order of seatPlace(). It has no QObject behind it, so it
// lives by the id under which the list registers it.
class SeatItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SeatItem(SeatPlanView* view, int index) : m_view(view), m_index(index), m_generation(view->generation())
    {
    }

    bool isValid() const override
    {
        // The pointer is tested first, since a client may hold an item after the view is gone. The
        // generation guards against an index that is still in range but now names another seat.
        return m_view && m_view->generation() == m_generation && m_index < m_view->seatCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const SeatPlanView::Place place = m_view->seatPlace(m_index);
        switch (t) {
        case QAccessible::Name:
            return m_view->spokenName(place);
        case QAccessible::Description:
            return place.beside ? QStringLiteral("Fuori pianta")
                                : QStringLiteral("Fila %1, colonna %2")
                                      .arg(rowLabel(place))
                                      .arg(place.cell.column + 1);
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // placeRect() is in viewport coordinates, so the viewport maps it to the screen; the
        // view's own origin lies outside the frame.
        const QRect local = m_view->placeRect(m_view->seatPlace(m_index));
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const SeatPlanView::Place place = m_view->seatPlace(m_index);
        state.selectable = true;
        state.focusable = true;
        const int row = m_view->rowAt(place);
        // Both numbers can be negative, for a seat without a row and for no selection; the first
        // test keeps those two from matching.
        state.selected = row >= 0 && row == m_view->boundPlan()->model()->selectedIndex();
        state.focused = m_view->hasFocus() && m_view->cursor() == place;
        const QRect shown = m_view->placeRect(place);
        state.offscreen = !m_view->isVisible() || !m_view->viewport()->rect().intersects(shown);
        state.invisible = !m_view->isVisible();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast comes before the change to void*, because the action base has its own address
        // within the object.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    QString localizedActionDescription(const QString& name) const override
    {
        return name == pressAction() ? QStringLiteral("Prenota o disdici il posto")
                                     : QStringLiteral("Seleziona il posto");
    }
    void doAction(const QString& name) override
    {
        if (!isValid())
            return;
        const SeatPlanView::Place place = m_view->seatPlace(m_index);
        // Outside editing, taking the focus puts the cursor on the selected seat, so the wanted
        // place is set only afterwards.
        m_view->setFocus(Qt::OtherFocusReason);
        m_view->setCursor(place);
        // A seat that is not in the list has no row: pressing it moves the cursor and emits
        // nothing.
        if (name == pressAction() && m_view->rowAt(place) >= 0)
            emit m_view->seatActivated(m_view->rowAt(place));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QString rowLabel(const SeatPlanView::Place& place) const
    {
        const QString label = m_view->boundPlan()->plan().label(place.cell.row);
        return label.isEmpty() ? QString::number(place.cell.row + 1) : label;
    }

    QPointer<SeatPlanView> m_view;
    int m_index;
    int m_generation;
};

// The plan: a list whose items are its seats, made when asked for and kept
// until the seats are laid out anew.
class SeatPlanAccessible : public QAccessibleWidget {
public:
    explicit SeatPlanAccessible(SeatPlanView* view) : QAccessibleWidget(view, QAccessible::List) {}
    ~SeatPlanAccessible() override { forget(); }

    SeatPlanView* view() const { return static_cast<SeatPlanView*>(widget()); }

    int childCount() const override { return view()->seatCount(); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Checked before the lookup, or an index could return the item of a seat from the former
        // layout.
        if (m_generation != view()->generation()) {
            forget();
            m_generation = view()->generation();
        }
        if (const auto found = m_children.constFind(index); found != m_children.cend())
            return QAccessible::accessibleInterface(*found);
        auto* item = new SeatItem(view(), index);
        // From here the accessibility registry owns the item, until forget() deletes it by its id.
        m_children.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only items already made can be found; this search makes none.
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Screen coordinates come in. A point in a gap or on a cell without a seat has no index
        // and so gives no child.
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const int index = view()->seatIndex(view()->placeAt(local));
        return index >= 0 ? child(index) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        if (!view()->hasFocus())
            return nullptr;
        const int index = view()->seatIndex(view()->cursor());
        return index >= 0 ? child(index) : nullptr;
    }

private:
    void forget() const
    {
        for (const QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

    // Mutable because the const child() fills the cache on demand.
    mutable QHash<int, QAccessible::Id> m_children;
    mutable int m_generation = 0;
};

QAccessibleInterface* seatPlanFactory(const QString& className, QObject* object)
{
    // Qt asks with the object's class name and then with those of its base classes; null lets it
    // go on looking.
    if (className == QLatin1String("SeatPlanView") && object && object->isWidgetType())
        return new SeatPlanAccessible(static_cast<SeatPlanView*>(object));
    return nullptr;
}

} // namespace

void InstallSeatPlanAccessibility()
{
    // The static's initialiser runs once, so later calls install no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(seatPlanFactory);
        return true;
    }();
    (void)installed;
}
