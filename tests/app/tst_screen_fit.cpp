#include "app/WindowGallery.h"
#include "kit/ScreenFit.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

// Every window and dialog on a small laptop's screen (1366 x 768, the
// platform's screen of this test) at the scale factor of its run (1, 1.5 or
// 2, from QT_SCALE_FACTOR): each fits the screen's available area, and each
// control can be brought inside the screen, by the focus or by scrolling.
// Where the design fits, the window is as designed: nothing scrolls.
class TestScreenFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyControlCanBeReached_data();
    void everyControlCanBeReached();
};

namespace {

// What of widget shows, in global coordinates: clipped by each widget that
// holds it, up to its window.
QRect shownPart(const QWidget* widget)
{
    QRect shown(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        shown &= QRect(up->mapToGlobal(QPoint(0, 0)), up->size());
        if (up->isWindow())
            break;
    }
    return shown;
}

bool isControl(const QWidget* widget)
{
    if (qobject_cast<const QScrollBar*>(widget))
        return false;
    return qobject_cast<const QAbstractButton*>(widget) || (widget->focusPolicy() & Qt::TabFocus);
}

} // namespace

void TestScreenFit::initTestCase()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // The platform's screen, in device pixels, whatever the scale factor.
    const QSizeF pixels = QSizeF(screen->geometry().size()) * screen->devicePixelRatio();
    QVERIFY2(qAbs(pixels.width() - 1366) <= 2 && qAbs(pixels.height() - 768) <= 2,
             qPrintable(u"%1 x %2"_s.arg(pixels.width()).arg(pixels.height())));
}

void TestScreenFit::everyControlCanBeReached_data()
{
    QTest::addColumn<int>("entry");
    const QList<WindowGallery::Entry> entries = WindowGallery::Entries();
    for (qsizetype i = 0; i < entries.size(); ++i)
        QTest::newRow(qPrintable(entries[i].name)) << int(i);
}

void TestScreenFit::everyControlCanBeReached()
{
    QFETCH(int, entry);
    const bool designed = qgetenv("QT_SCALE_FACTOR") == "1";
    WindowGallery::Sample sample;
    QVERIFY(sample.isValid());
    const WindowGallery::Shown shown = WindowGallery::Entries().at(entry).show(sample);
    QWidget* window = shown.window;
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(20); // the refit once framed
    const QRect area = window->screen()->availableGeometry();

    QVERIFY2(area.contains(window->frameGeometry()),
             qPrintable(u"%1 x %2 at %3, %4"_s.arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())
                            .arg(window->frameGeometry().x())
                            .arg(window->frameGeometry().y())));
    QScrollArea* scroller = ScreenFit::ScrollerOf(window);
    if (designed)
        QVERIFY2(!scroller, "a window that fits is as designed");

    QStringList faults;
    int controls = 0;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(window) || !isControl(control))
            continue;
        ++controls;
        if ((control->focusPolicy() & Qt::TabFocus) && control->isEnabled()) {
            // From elsewhere, as Tab brings it.
            window->setFocus(Qt::OtherFocusReason);
            control->setFocus(Qt::TabFocusReason);
        } else if (scroller) {
            // Not to be focused now (a button waiting for its fields): scrolled to.
            scroller->ensureWidgetVisible(control, 0, 0);
        }
        QCoreApplication::processEvents();
        const QRect part = shownPart(control);
        // A control wider or taller than the room shows as much as there is.
        const QSize room = scroller ? scroller->viewport()->size() : window->size();
        const QSize whole = control->size().boundedTo(room);
        if (!area.contains(part) || part.width() < whole.width() - 1 || part.height() < whole.height() - 1)
            faults.append(u"%1: %2 x %3 of %4 x %5 shown, room %6 x %7"_s.arg(control->objectName())
                              .arg(part.width())
                              .arg(part.height())
                              .arg(control->width())
                              .arg(control->height())
                              .arg(room.width())
                              .arg(room.height()));
    }
    QVERIFY(controls > 0);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
}

QTEST_MAIN(TestScreenFit)
#include "tst_screen_fit.moc"
