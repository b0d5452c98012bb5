/*
 * Drawings are cached in pixmaps, and those of joined widgets are also composed into one picture
 * of their window. Join hangs a Keeper on the window as a named child, PaintKept registers a part
 * there when the part paints, and Paint composes the picture anew if anything shown has changed,
 * then copies it. A part leaves out its own painting only while the picture holds its current
 * drawing, so a picture out of date never hides it.
 */
#include "KeptDrawing.h"

#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

// Fills kept anew when it no longer fits the widget.
void refresh(QWidget* widget, QPixmap& kept, const std::function<void(QPainter&)>& draw)
{
    const qreal ratio = widget->devicePixelRatioF();
    // Device pixels, rounded: a widget of 101 x 50 at ratio 1.5 gives 151.5 x 75, so a pixmap of
    // 152 x 75.
    const QSize pixels = (QSizeF(widget->size()) * ratio).toSize();
    // A cleared pixmap has size 0 x 0, which never equals a size that passed the empty test, so
    // clearing it is enough to force a new drawing.
    if (pixels.isEmpty() || (kept.size() == pixels && kept.devicePixelRatio() == ratio))
        return;
    kept = QPixmap(pixels);
    // Set before the painter opens, so that draw works in widget coordinates at every ratio.
    kept.setDevicePixelRatio(ratio);
    kept.fill(Qt::transparent);
    QPainter drawing(&kept);
    draw(drawing);
}

const char* const JoinedProperty = "velmoraBackdropPart";

// A window's backdrop: its parts as they last painted, and the picture made
// of them.
class Keeper : public QObject {
public:
    using QObject::QObject;

    struct Part {
        QPointer<QWidget> widget;
        // Not owned: the pixmap belongs to the caller of PaintKept and must live as long as the
        // widget.
        QPixmap* kept = nullptr;
        std::function<void(QPainter&)> draw;
    };
    // What the picture shows of a part: the drawing and where, clipped by
    // the part's parents.
    struct Shown {
        const QWidget* widget = nullptr;
        // The pixmap's cacheKey, which changes when the pixmap is replaced or painted on, so a new
        // drawing is noticed without comparing pixels.
        qint64 drawing = 0;
        QRect at;
        QRect clip;
        bool operator==(const Shown&) const = default;
    };

    void remember(QWidget* widget, QPixmap* kept, const std::function<void(QPainter&)>& draw)
    {
        // For a known part only the pixmap pointer is renewed. The draw function of its first
        // painting stays in use, so whatever it captures must outlive that paint event.
        for (Part& part : m_parts)
            if (part.widget == widget) {
                part.kept = kept;
                return;
            }
        m_parts.push_back({widget, kept, draw});
        // The next painting of the window takes the part in.
        m_picture = QPixmap();
        if (QWidget* window = qobject_cast<QWidget*>(parent()))
            window->update();
    }

    bool shows(const QWidget* widget, const QPixmap& kept) const
    {
        if (m_picture.isNull())
            return false;
        // A part that was hidden or wholly clipped away when the picture was made is not in the
        // list, and so paints itself.
        for (const Shown& shown : m_shown)
            if (shown.widget == widget)
                return shown.drawing == kept.cacheKey();
        return false;
    }

    void forget() { m_picture = QPixmap(); }

    void paint(QWidget* window, const std::function<void(QPainter&)>& background)
    {
        const qreal ratio = window->devicePixelRatioF();
        const QSize pixels = (QSizeF(window->size()) * ratio).toSize();
        if (pixels.isEmpty())
            return;
        // Comes before the comparison because it also refreshes the parts' drawings, and with them
        // the keys compared with m_shown.
        const std::vector<Shown> now = visibleParts(window);
        // After forget() the picture is null and its size 0 x 0, so this test has it made again.
        if (m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio || now != m_shown) {
            m_picture = QPixmap(pixels);
            m_picture.setDevicePixelRatio(ratio);
            QPainter drawing(&m_picture);
            // The new pixmap is not filled first, so background has to cover the whole window.
            background(drawing);
            for (const Shown& shown : now) {
                drawing.save();
                drawing.setClipRect(shown.clip);
                drawing.drawPixmap(shown.at.topLeft(), *partOf(shown.widget)->kept);
                drawing.restore();
            }
            m_shown = now;
        }
        QPainter(window).drawPixmap(0, 0, m_picture);
    }

private:
    Part* partOf(const QWidget* widget)
    {
        for (Part& part : m_parts)
            if (part.widget == widget)
                return &part;
        return nullptr;
    }

    // The parts shown, in the order the window paints its widgets: each
    // before its children, siblings from the bottom up. Their drawings are
    // brought up to date first.
    std::vector<Shown> visibleParts(QWidget* window)
    {
        std::vector<Shown> shown;
        collect(window, window, QRect(QPoint(0, 0), window->size()), shown);
        return shown;
    }

    void collect(QWidget* window, QWidget* under, const QRect& clip, std::vector<Shown>& shown)
    {
        for (QObject* child : under->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            // Child windows have a surface of their own. Skipping a widget here skips everything
            // inside it as well.
            if (!widget || widget->isWindow() || widget->isHidden())
                continue;
            const QRect at(widget->mapTo(window, QPoint(0, 0)), widget->size());
            // Narrows at each level: in a panel covering x 0 to 99, a child at x 90 that is 40
            // wide keeps only the 10 columns from 90 to 99.
            const QRect inside = clip & at;
            if (Part* part = partOf(widget); part && part->kept && !inside.isEmpty()) {
                refresh(widget, *part->kept, part->draw);
                if (!part->kept->isNull())
                    shown.push_back({widget, part->kept->cacheKey(), at, inside});
            }
            // Also done for widgets that are no parts, so a part inside a plain container is
            // found.
            collect(window, widget, inside, shown);
        }
    }

    std::vector<Part> m_parts;
    std::vector<Shown> m_shown;
    QPixmap m_picture;
};

const QString KeeperName = QStringLiteral("velmora-backdrop");

Keeper* keeperOf(QWidget* window)
{
    // The cast relies on the name, which Join gives to Keepers. Only direct children are searched,
    // so the Keeper of a window nested below is not taken for this one's.
    return static_cast<Keeper*>(window->findChild<QObject*>(KeeperName, Qt::FindDirectChildrenOnly));
}

} // namespace

void PaintKept(QWidget* widget, QPixmap& kept, const std::function<void(QPainter&)>& draw)
{
    refresh(widget, kept, draw);
    if (kept.isNull())
        return;
    if (Backdrop::IsPart(widget)) {
        if (Keeper* keeper = keeperOf(widget->window())) {
            // Must precede shows(): a part seen for the first time drops the picture, so shows()
            // is false and the part paints itself this once.
            keeper->remember(widget, &kept, draw);
            if (keeper->shows(widget, kept))
                return;
        }
    }
    QPainter(widget).drawPixmap(0, 0, kept);
}

namespace Backdrop {

void Join(QWidget* part)
{
    part->setProperty(JoinedProperty, true);
    // The part must already sit in its window, since the Keeper goes to the window it has at this
    // moment.
    QWidget* window = part->window();
    if (!keeperOf(window))
        (new Keeper(window))->setObjectName(KeeperName);
}

bool IsPart(const QWidget* widget)
{
    return widget->property(JoinedProperty).toBool();
}

void Paint(QWidget* window, const std::function<void(QPainter&)>& background)
{
    if (Keeper* keeper = keeperOf(window)) {
        keeper->paint(window, background);
        return;
    }
    QPainter painter(window);
    background(painter);
}

void Redraw(QWidget* window)
{
    if (Keeper* keeper = keeperOf(window))
        keeper->forget();
    window->update();
}

} // namespace Backdrop
