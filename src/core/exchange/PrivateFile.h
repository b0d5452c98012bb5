#pragma once

#include "core/exchange/SheetWriteFailure.h"

#include <QString>
#include <QTemporaryDir>

/// A folder of this process alone (mode 0700, in the system's temporary
/// folder) for a library that insists on writing a file by its name: it
/// writes there, where no one else can put a link in its way, and the
/// file layer then puts the result where the user chose. Removed, with
/// whatever it holds, when destroyed.
class PrivateFolder {
public:
    PrivateFolder();
    bool isValid() const { return m_dir.isValid(); }
    /// Why the folder could not be made (PrivateFolder, the system's words).
    SheetWriteFailure failure() const;
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

/// Puts the content of the private file at temporary where the user chose,
/// through the file layer (FileStore::ReplaceChosen); false with the cause.
bool PublishFile(const QString& temporary, const QString& path, SheetWriteFailure* failure);
