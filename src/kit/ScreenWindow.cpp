#include "ScreenWindow.h"

#include "kit/FocusRing.h"
#include "kit/ScreenFit.h"
#include "kit/Shape.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>

ScreenWindow::ScreenWindow(const QString& caption, Kind kind, QSize designSize, QSize containerSize)
    : QWidget(nullptr), m_kind(kind), m_designSize(designSize)
{
    setWindowTitle(caption);
    if (kind == Kind::FixedCentred) {
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        setFixedSize(designSize);
        m_container = new QWidget(this);
        m_container->setGeometry(QRect(QPoint(0, 0), designSize));
    } else {
        setMinimumSize(designSize);
        resize(designSize);
        // Transparent, so the window's one gradient runs unbroken behind it.
        m_container = new Shape(Qt::transparent, this);
        m_container->setFixedSize(containerSize.isValid() ? containerSize : designSize);
    }
    m_container->setObjectName(QStringLiteral("panContainer"));
}

void ScreenWindow::setBackground(const QColor& top, const QColor& bottom)
{
    m_top = top;
    m_bottom = bottom;
    update();
}

// A screen smaller than the design (a small laptop, or large text) gets a
// window as large as it can hold, whose inside scrolls; on any other the
// window is exactly as designed.
void ScreenWindow::fitScreen()
{
    if (m_kind == Kind::Maximised) {
        const QSize room = ScreenFit::Area(this).size().shrunkBy(ScreenFit::Frame(this));
        setMinimumSize(m_designSize.boundedTo(room));
    } else {
        ScreenFit::FitFixed(this, m_designSize, m_container);
    }
}

void ScreenWindow::ShowWindow()
{
    if (m_kind == Kind::Maximised) {
        fitScreen();
        showMaximized();
    } else {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        fitScreen();
        show();
        // Framed now, or soon: its true frame may ask for less room.
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                fitScreen();
        });
    }
    // The headless platform of the tests has no stacking to change.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        raise();
        activateWindow();
    }
}

void ScreenWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is no new showing.
    if (!event->spontaneous()) {
        FocusRing::AttachAll(this);
        FormShow();
    }
}

void ScreenWindow::closeEvent(QCloseEvent* event)
{
    // A refusal must leave before FormClose, which would otherwise run for a window that stays
    // open.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void ScreenWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_kind != Kind::Maximised)
        return;
    QScrollArea* scroller = ScreenFit::ScrollerOf(this);
    if (!scroller && (width() < m_container->width() || height() < m_container->height()))
        scroller = ScreenFit::Scroll(this, m_container);
    if (scroller) {
        scroller->setGeometry(rect());
        return;
    }
    const QSize free = size() - m_container->size();
    m_container->move(qMax(0, free.width() / 2), qMax(0, free.height() / 2));
}

void ScreenWindow::paintEvent(QPaintEvent*)
{
    PaintVerticalGradient(this, m_top, m_bottom);
}

void ScreenWindow::keyPressEvent(QKeyEvent* event)
{
    // A focused button is pressed by Enter as well as by Space.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget())) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void Navigate(QWidget* current, ScreenWindow* target)
{
    target->ShowWindow();
    // A window that navigates to itself must not be hidden just after it was shown.
    if (current && current != target)
        current->hide();
}
