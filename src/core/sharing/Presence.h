#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

/// A small file beside a list file for each workstation and process that has
/// it open on a screen, so that another one opening it knows to expect merges.
/// Only a courtesy: failing to write one never stops a screen from opening.
namespace Presence {

struct Visitor {
    QString host;
    QDateTime since;
    /// Another process of this very workstation, not another workstation.
    bool thisWorkstation = false;
};

/// This process's mark beside one list file at a time.
class Mark {
public:
    Mark() = default;
    ~Mark() { leave(); }
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;

    /// Leaves the previous file, then marks this one; false when the mark
    /// could not be written.
    bool enter(const QString& dataPath);
    void leave();

private:
    QString m_file;
};

/// The other workstations and processes that have the file open now. A mark
/// older than a day, or left by a process gone from this workstation, is ignored.
QList<Visitor> Others(const QString& dataPath);

/// The file of this process's mark beside dataPath.
QString MarkPath(const QString& dataPath);

/// Six hex digits naming this workstation and process among the files kept
/// beside a list (marks, working copies).
QString OwnTag();
/// This workstation's name as marks give it ("?" when it has none).
QString HostName();
/// Whether a process of this workstation is gone.
bool ProcessGone(qint64 pid);

} // namespace Presence
