#pragma once

#include "kit/MessageBox.h"
#include "kit/ScreenWindow.h"
#include "support/TestFiles.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QPushButton>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <source_location>
#include <type_traits>
#include <vector>

class PictureButton;
class QAbstractItemView;
class RowListView;

/// What every test of windows needs: a temporary program folder, the message
/// and dialog seams installed (an area's own seams may join them through
/// AddSeam). A test that leaves a queued answer or dialog handler unused
/// fails when the fixture ends: the question or dialog it was queued for
/// never came.
class ScreenFixture {
public:
    explicit ScreenFixture(std::source_location where = std::source_location::current());
    ~ScreenFixture();
    ScreenFixture(const ScreenFixture&) = delete;
    ScreenFixture& operator=(const ScreenFixture&) = delete;

    QString folder() const; // ends with '/'
    QString path(const QString& name) const;
    void writeFile(const QString& name, const QByteArray& bytes) const;
    /// The bytes of a file of the folder; "<unreadable>" when there is none.
    QByteArray readFile(const QString& name) const;

    /// Top-level windows now visible, by object name.
    static QStringList visibleWindows();
    /// Every message shown so far.
    static const QList<Messages::Record>& messages() { return Messages::Seam::shown(); }
    static QString lastMessage();

    /// Installs a seam of a library above the kit for as long as the fixture lives.
    void AddSeam(void (*install)(), void (*uninstall)());

protected:
    /// False once a newer fixture took over the seams and the folder.
    bool isCurrent() const;

private:
    QTemporaryDir m_dir;
    std::source_location m_where;
    std::vector<void (*)()> m_uninstall;
};

/// The screen fixture with one screen of its own, built hidden as the window
/// set builds it. The screen only says where it wants to go; the window set
/// that would act on it is the app's, so its tests check the saying.
template <class Screen> class SingleScreenFixture : public ScreenFixture {
public:
    explicit SingleScreenFixture(std::source_location where = std::source_location::current())
        : ScreenFixture(where)
    {
    }

    Screen* screen() { return &m_screen; }
    /// Shows the screen the way the window set does when a user opens it.
    Screen* open()
    {
        Navigate(nullptr, &m_screen);
        return &m_screen;
    }
    /// How many times the screen asked to go back where it came from.
    int leavings() const { return int(m_left.count()); }

private:
    Screen m_screen;
    QSignalSpy m_left{&m_screen, &ScreenWindow::leaving};
};

/// The top-level window of this object name, or null.
QWidget* TopLevelWindow(const QString& objectName);

/// Clicks a row of a list as a person would: scrolled into view, then
/// clicked in its middle.
void ClickRow(QAbstractItemView* view, int row);

/// Types text key by key, accented letters included (QTest::keyClicks takes
/// ASCII only), each with the key code a keyboard sends for it.
void TypeText(QWidget* widget, const QString& text);

/// The messages shown so far, one a line as "Kind: text". Compared whole
/// with QCOMPARE, a mismatch shows every message the program gave.
QString ShownMessages();
/// The same listing for the messages a test expects, in order.
QString MessageList(std::initializer_list<Messages::Record> expected);
/// Exactly one message, of this kind and with this text:
/// QCOMPARE(ShownMessages(), OnlyMessage(Messages::Kind::Warning, text)).
QString OnlyMessage(Messages::Kind kind, const QString& text);

namespace TestSupport {

void ReportMissingChild(const QWidget* window, const char* type, const char* name,
                        const std::source_location& where);
QWidget* StandInParent(QWidget* window);
PictureButton* MakeStandIn(PictureButton*, QWidget* parent);
RowListView* MakeStandIn(RowListView*, QWidget* parent);
template <class T> T* MakeStandIn(T*, QWidget*)
{
    return nullptr;
}

/// A hidden widget of the type asked for, handed out in place of a missing
/// one so that the test, already failed, ends without touching a null pointer.
template <class T> T* StandIn(QWidget* window)
{
    QWidget* parent = StandInParent(window);
    T* made = nullptr;
    if constexpr (std::is_same_v<T, QAbstractButton>)
        made = new QPushButton(parent);
    else if constexpr (std::is_constructible_v<T, QWidget*>)
        made = new T(parent);
    else
        made = MakeStandIn(static_cast<T*>(nullptr), parent);
    if (made)
        made->hide();
    return made;
}

} // namespace TestSupport

/// A child of a window by object name. When it is missing the test fails
/// there, naming the widget and the window, and goes on with a hidden stand-in.
template <class T>
T* child(QWidget* window, const char* name, std::source_location where = std::source_location::current())
{
    if (window) {
        if (T* found = window->findChild<T*>(QString::fromLatin1(name)))
            return found;
    }
    TestSupport::ReportMissingChild(window, T::staticMetaObject.className(), name, where);
    return TestSupport::StandIn<T>(window);
}
