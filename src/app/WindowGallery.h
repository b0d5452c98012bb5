#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QWidget;
class RowListModel;
class WindowSet;

/// Every window and dialog of the program, each shown as a person meets it,
/// over sample lists: the pictures of the guide are taken of them at build
/// time, and the check that every window fits a small screen goes through
/// them. A window added to the program gets one line in Entries().
namespace WindowGallery {

/// A program folder of its own with a seat list and a few events, and the
/// long-lived windows made as at start. While it lives, the program folder
/// is its own and message boxes are answered without showing.
class Sample {
public:
    Sample();
    ~Sample();
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;

    WindowSet& windows() { return *m_windows; }
    /// A list for a dialog to work on, as its screen's list.
    RowListModel* rows() { return m_rows; }
    QString path(const QString& name) const;
    bool isValid() const { return m_valid; }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<WindowSet> m_windows;
    RowListModel* m_rows = nullptr;
    std::unique_ptr<QObject> m_owner;
    bool m_valid = false;
};

/// A window shown: a long-lived one belongs to the sample's window set and
/// is hidden afterwards; a dialog belongs to this and goes with it.
struct Shown {
    QWidget* window = nullptr;
    std::unique_ptr<QWidget> dialog;
    Shown() = default;
    Shown(Shown&&) = default;
    Shown& operator=(Shown&&) = default;
    ~Shown();
};

struct Entry {
    /// The window's object name: the name of its picture in the guide.
    QString name;
    /// Shows the window, filled from the sample and not modal.
    std::function<Shown(Sample&)> show;
};

/// Every window and dialog, in the order a person meets them.
QList<Entry> Entries();

} // namespace WindowGallery
