#pragma once

#include <QColor>
#include <QSize>
#include <QWidget>

/// A long-lived window: created once at start, then only shown and hidden,
/// so a hidden window keeps its contents. Its show and close run FormShow
/// and FormClose, whichever way they happen (own command or title bar).
class ScreenWindow : public QWidget {
    Q_OBJECT
public:
    enum class Kind {
        Maximised,   // working screens and the start window
        FixedCentred // login and change password: fixed size, no title-bar buttons
    };

    /// designSize is the client area the layout is drawn for; a Maximised
    /// window centres a container of containerSize inside it.
    ScreenWindow(const QString& caption, Kind kind, QSize designSize, QSize containerSize = {});

    /// Where the controls are placed, in design coordinates.
    QWidget* container() const { return m_container; }
    void setBackground(const QColor& top, const QColor& bottom);

    /// Shows the window as its kind asks: maximised, or centred on the
    /// screen. On a screen too small for the design its inside scrolls.
    void ShowWindow();

signals:
    /// The window closed and the user should go back where it leads; the
    /// window set, which knows every window, decides where that is.
    void leaving();

protected:
    virtual void FormShow() {}
    /// Asked before the window closes, however it is closed; false keeps it open.
    virtual bool FormCloseQuery() { return true; }
    virtual void FormClose() {}

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitScreen();

    Kind m_kind;
    QSize m_designSize;
    QWidget* m_container;
    QColor m_top = Qt::white;
    QColor m_bottom = Qt::white;
};

/// Moves between long-lived windows: shows the target first, then hides the
/// current window, so a window is always visible.
void Navigate(QWidget* current, ScreenWindow* target);
