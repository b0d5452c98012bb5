#pragma once

#include "app/WindowSet.h"
#include "kit/MessageBox.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

/// One program run for a test: a temporary program folder, the message,
/// dialog, desktop-open and end seams installed, and (on request) the long-lived windows.
class ProgramFixture {
public:
    explicit ProgramFixture(bool createWindows = true);
    ~ProgramFixture();

    QString folder() const; // ends with '/'
    WindowSet* windows() const { return m_windows.get(); }
    QString path(const QString& name) const;
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;

    /// How many times the program was ended.
    int ends() const { return *m_ends; }
    /// Top-level windows now visible, by object name.
    static QStringList visibleWindows();
    /// Every message shown so far.
    static const QList<Messages::Record>& messages() { return Messages::Seam::shown(); }
    static QString lastMessage();

private:
    QTemporaryDir m_dir;
    std::shared_ptr<int> m_ends = std::make_shared<int>(0);
    std::unique_ptr<WindowSet> m_windows;
};

/// The long-lived windows of the program run of the fixture alive now.
WindowSet* Windows();

/// A child of a window by object name; fails the test when it is missing.
template <class T> T* child(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qWarning("no %s in %s", name, qPrintable(window->objectName()));
    return found;
}
