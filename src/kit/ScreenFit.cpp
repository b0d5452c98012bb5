#include "ScreenFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace {

const QString ScrollerName = QStringLiteral("scrAdatta");
const QString CanvasName = QStringLiteral("panAdatta");

// The frame a window manager draws around a window before it has drawn
// one: a title bar and thin borders.
constexpr QMargins UsualFrame(4, 30, 4, 4);

// The least scrolling along one axis that shows [start, end) in a view of
// size, from value; what cannot show whole shows from its start.
int revealed(int value, int size, int start, int end)
{
    if (end - start > size || start < value)
        return start;
    if (end > value + size)
        return end - size;
    return value;
}

// Scrolls the least that shows place (in the inside's coordinates); along
// an axis where it cannot show whole, its start shows, unless keep.
void show(QScrollArea* scroller, const QRect& place, bool keep)
{
    const QSize view = scroller->viewport()->size();
    QScrollBar* across = scroller->horizontalScrollBar();
    QScrollBar* down = scroller->verticalScrollBar();
    if (!keep || place.width() <= view.width())
        across->setValue(revealed(across->value(), view.width(), place.left(), place.right() + 1));
    if (!keep || place.height() <= view.height())
        down->setValue(revealed(down->value(), view.height(), place.top(), place.bottom() + 1));
}

// As much of control as the view holds, its ring included; then the part
// that has the caret or the current row, when that is out of sight.
void reveal(QScrollArea* scroller, QWidget* control)
{
    constexpr int Margin = 8;
    const QSize view = scroller->viewport()->size();
    const QRect bare(control->mapTo(scroller->widget(), QPoint(0, 0)), control->size());
    QRect place = bare.adjusted(-Margin, -Margin, Margin, Margin);
    // A control that fits only without its margins shows whole all the same.
    if (place.width() > view.width())
        place.setLeft(bare.left()), place.setRight(bare.right());
    if (place.height() > view.height())
        place.setTop(bare.top()), place.setBottom(bare.bottom());
    show(scroller, place, false);
    const QRect caret = control->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (caret.isValid() && caret != control->QWidget::inputMethodQuery(Qt::ImCursorRectangle).toRect())
        show(scroller, QRect(control->mapTo(scroller->widget(), caret.topLeft()), caret.size()) & bare, true);
}

// Tab shows the control it moves to as reveal does, not as QScrollArea
// would (the middle of a list's current row, its text out of sight).
class Scroller : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    bool focusNextPrevChild(bool next) override
    {
        if (!QWidget::focusNextPrevChild(next))
            return false;
        if (QWidget* focused = focusWidget())
            reveal(this, focused);
        return true;
    }
};

// A control the focus moves to, by key or by a click, comes into view.
void followFocus()
{
    static bool following = false;
    if (following)
        return;
    following = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        if (!now)
            return;
        for (QWidget* up = now->parentWidget(); up; up = up->parentWidget())
            if (auto* scroller = qobject_cast<QScrollArea*>(up);
                scroller && scroller->objectName() == ScrollerName) {
                reveal(scroller, now);
                return;
            }
    });
}

// Every direct child of window into one widget of design size, each where
// it stood; the order of the focus chain is remade as it was.
QWidget* gatherChildren(QWidget* window, QSize design)
{
    QList<QWidget*> chain;
    for (QWidget* next = window->nextInFocusChain(); next && next != window; next = next->nextInFocusChain())
        chain.append(next);
    QList<QPointer<QWidget>> children;
    for (QObject* child : window->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            children.append(widget);
    auto* canvas = new QWidget(window);
    canvas->setObjectName(CanvasName);
    canvas->setFixedSize(design);
    for (const QPointer<QWidget>& child : children) {
        if (!child)
            continue;
        const QRect place = child->geometry();
        const bool hidden = child->isHidden();
        child->setParent(canvas);
        child->setGeometry(place);
        child->setVisible(!hidden);
    }
    QWidget* previous = nullptr;
    for (QWidget* widget : chain) {
        if (widget->window() != window || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    return canvas;
}

} // namespace

namespace ScreenFit {

QRect Area(const QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins Frame(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    if (window->testAttribute(Qt::WA_WState_Created) && window->isVisible() && !frame.isNull())
        return frame;
    return UsualFrame;
}

QSize Fitted(QSize design, QSize room, int scrollBarExtent)
{
    if (design.width() <= room.width() && design.height() <= room.height())
        return design;
    QSize size = design.boundedTo(room);
    // A bar across takes height, a bar down takes width; each may bring the other.
    for (int round = 0; round < 2; ++round) {
        if (design.height() > size.height())
            size.setWidth(qMin(room.width(), design.width() + scrollBarExtent));
        if (design.width() > size.width())
            size.setHeight(qMin(room.height(), design.height() + scrollBarExtent));
    }
    return size;
}

QScrollArea* ScrollerOf(const QWidget* window)
{
    return window->findChild<QScrollArea*>(ScrollerName, Qt::FindDirectChildrenOnly);
}

QScrollArea* Scroll(QWidget* window, QWidget* content)
{
    if (QScrollArea* made = ScrollerOf(window))
        return made;
    followFocus();
    // Moving a control to another parent takes its focus away: it comes back.
    const QPointer<QWidget> focused = window->focusWidget();
    auto* scroller = new Scroller(window);
    scroller->setObjectName(ScrollerName);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setAlignment(Qt::AlignCenter);
    scroller->setWidgetResizable(false);
    // The window's own background shows through, as it did behind content.
    scroller->setAutoFillBackground(false);
    scroller->viewport()->setAutoFillBackground(false);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidget(content);
    content->setAutoFillBackground(false);
    content->show();
    scroller->setGeometry(window->rect());
    scroller->lower();
    scroller->show();
    if (focused)
        focused->setFocus(Qt::OtherFocusReason);
    return scroller;
}

void FitFixed(QWidget* window, QSize design, QWidget* content)
{
    const QRect area = Area(window);
    if (!area.isValid())
        return;
    const QMargins frame = Frame(window);
    const QSize room = area.size().shrunkBy(frame);
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
    const QSize size = Fitted(design, room, bar);
    QScrollArea* scroller = ScrollerOf(window);
    if (size != design && !scroller) {
        const QPointer<QWidget> focused = window->focusWidget();
        scroller = Scroll(window, content ? content : gatherChildren(window, design));
        if (focused)
            focused->setFocus(Qt::OtherFocusReason);
    }
    if (window->size() != size)
        window->setFixedSize(size);
    if (scroller)
        scroller->setGeometry(QRect(QPoint(0, 0), size));
    // The frame stays on the screen: its title bar can be reached to move it.
    const QRect inside(window->geometry().topLeft(), size);
    const QRect outer = inside.marginsAdded(frame);
    if (!area.contains(outer)) {
        QRect placed(QPoint(), outer.size());
        placed.moveCenter(area.center());
        placed.moveLeft(qMax(area.left(), placed.left()));
        placed.moveTop(qMax(area.top(), placed.top()));
        window->setGeometry(placed.marginsRemoved(frame));
    }
}

} // namespace ScreenFit
