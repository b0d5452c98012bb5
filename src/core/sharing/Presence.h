#pragma once

#include <QByteArray>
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

/// This process's mark beside one list file at a time. The mark is held
/// (FileStore::ReplaceHeld) for as long as it stands, so a mark left by a
/// program that stopped is told from a live one whatever process id the
/// next program gets.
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
    int m_fd = -1;
};

/// The other workstations and processes that have the file open now. A mark
/// older than a day, or left by a program gone from this workstation, is ignored.
QList<Visitor> Others(const QString& dataPath);

/// The file of this process's mark beside dataPath.
QString MarkPath(const QString& dataPath);

/// Six hex digits drawn at random for this program, naming its files among
/// those kept beside a list (marks, working copies): a program started
/// later never takes the names of one that stopped, even with its process id.
QString OwnTag();
/// A number drawn at random for this program (above 0): a store that keeps
/// a program's things under a number of its own keeps them under this one,
/// which no later program takes as it may take the process id.
qint64 Instance();

} // namespace Presence
