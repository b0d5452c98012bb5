#pragma once

#include "core/files/FileStore.h"
#include "support/SideFiles.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <memory>

/// For the tests of what writes files: a fresh folder for a test function's
/// files and one outside it for links to point at, with the file layer's
/// faults off. A test's init() calls makeFolders().
class FolderPair {
protected:
    bool makeFolders()
    {
        FileStore::Faults::FailAt(0);
        m_dir = std::make_unique<QTemporaryDir>();
        m_outside = std::make_unique<QTemporaryDir>();
        return m_dir->isValid() && m_outside->isValid();
    }

    QString path(const QString& name) const { return m_dir->filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const { WriteFile(path(name), bytes); }
    QByteArray read(const QString& name) const { return ReadFile(path(name)); }
    QStringList entries() const { return FolderEntries(m_dir->path()); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_outside;
};
