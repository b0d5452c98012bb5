#pragma once

#include <QColor>
#include <QDialog>

/// A modal dialog of the program: fixed border, no title-bar buttons,
/// centred on the screen (or on its owner), a vertical gradient behind.
/// Enter and Esc have no dialog-wide meaning; Enter presses a focused button.
class DialogWindow : public QDialog {
    Q_OBJECT
public:
    DialogWindow(QWidget* owner, const QString& caption, QSize clientSize,
                 const QColor& top = QColor(0x46, 0x82, 0xB4), const QColor& bottom = Qt::white);

    void setBackground(const QColor& top, const QColor& bottom);
    void setCentredOnOwner(bool onOwner) { m_centredOnOwner = onOwner; }
    /// For a dialog its owner keeps and opens again and again: done() hides
    /// it, keeping its native window and drawing for the next opening,
    /// where closing would destroy both.
    void setKeptWhenDone(bool kept) { m_keptWhenDone = kept; }

    void done(int result) override;

protected:
    virtual void FormShow() {}

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSize designSize() const;

    QColor m_top;
    QColor m_bottom;
    bool m_centredOnOwner = false;
    bool m_keptWhenDone = false;
};
