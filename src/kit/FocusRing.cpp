#include "FocusRing.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

constexpr char RingProperty[] = "velmoraFocusRing";
constexpr char DrawnByItselfProperty[] = "velmoraDrawsItsFocusRing";
constexpr qreal RingRadius = 3;

// A QFocusFrame, so assistive technology leaves it out of the window's
// controls. It is a child of the window rather than of the control's parent,
// which a layout may fit tightly around the control, and it covers only the
// ring, so the control beneath is never painted over.
class RingFrame : public QFocusFrame {
public:
    RingFrame(QWidget* control, FocusRing::Show when)
        : QFocusFrame(control->window()), m_control(control), m_when(when)
    {
        hide();
        // A parent that moves (a centred container) moves the control too.
        for (QWidget* widget = control; widget && !widget->isWindow(); widget = widget->parentWidget())
            widget->installEventFilter(this);
        connect(control, &QObject::destroyed, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_control)
            noteHowTheFocusCame(event);
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::KeyPress:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
        return false;
    }

    // Its shape is worked out once per size: the ring is repainted with every
    // opening of its dialog and every move of the focus.
    void paintEvent(QPaintEvent*) override
    {
        if (m_shapeSize != size()) {
            m_shape = FocusRing::Outline(rect(), RingRadius);
            m_shapeSize = size();
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        FocusRing::Paint(painter, m_shape);
    }

private:
    // The rule the picture buttons follow: a click shows no ring, a key does.
    void noteHowTheFocusCame(QEvent* event)
    {
        if (event->type() == QEvent::KeyPress) {
            m_keyboard = true;
            return;
        }
        if (event->type() != QEvent::FocusIn)
            return;
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::MouseFocusReason:
            m_keyboard = m_when == FocusRing::Show::Always;
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            break; // the focus comes back as it left
        default:
            m_keyboard = true;
        }
    }

    void follow()
    {
        if (!m_control || !m_keyboard || !m_control->hasFocus() || !m_control->isVisible()) {
            hide();
            return;
        }
        const QRect place(m_control->mapTo(parentWidget(), QPoint(0, 0)), m_control->size());
        const int w = FocusRing::Width;
        const QRect ring = place.adjusted(-w, -w, w, w);
        if (isVisible() && geometry() == ring)
            return; // every key typed in a field comes here
        setGeometry(ring);
        setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(w, w, -w, -w))));
        raise();
        show();
    }

    QPointer<QWidget> m_control;
    FocusRing::Bands m_shape;
    QSize m_shapeSize;
    FocusRing::Show m_when;
    bool m_keyboard = true;
};

QPainterPath rounded(const QRectF& area, qreal radius)
{
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(area, radius, radius);
    else
        path.addRect(area);
    return path;
}

} // namespace

namespace FocusRing {

Bands Outline(const QRectF& outer, qreal radius)
{
    const QRectF middle = outer.adjusted(Band, Band, -Band, -Band);
    const QRectF inner = middle.adjusted(Band, Band, -Band, -Band);
    const QPainterPath outerPath = rounded(outer, radius);
    const QPainterPath middlePath = rounded(middle, qMax<qreal>(0, radius - Band));
    const QPainterPath innerPath = rounded(inner, qMax<qreal>(0, radius - Width));
    return {outerPath.subtracted(middlePath), middlePath.subtracted(innerPath)};
}

void Paint(QPainter& painter, const Bands& bands)
{
    painter.fillPath(bands.dark, Dark);
    painter.fillPath(bands.light, Light);
}

void Paint(QPainter& painter, const QRectF& outer, qreal radius)
{
    Paint(painter, Outline(outer, radius));
}

void Attach(QWidget* control, Show when)
{
    if (!control || control->isWindow() || control->property(RingProperty).toBool())
        return;
    control->setProperty(RingProperty, true);
    new RingFrame(control, when);
}

void SetDrawnByItself(QWidget* control, bool drawn)
{
    control->setProperty(DrawnByItselfProperty, drawn);
}

void AttachAll(QWidget* window)
{
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        if (control->window() != window || control->focusPolicy() == Qt::NoFocus || control->focusProxy())
            continue;
        if (control->property(DrawnByItselfProperty).toBool())
            continue;
        // The part of a list or text box that scrolls is the box's own business.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control->parentWidget());
            area && area->viewport() == control)
            continue;
        Attach(control, qobject_cast<QAbstractButton*>(control) ? Show::AfterKeyboard : Show::Always);
    }
}

} // namespace FocusRing
