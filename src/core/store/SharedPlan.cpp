/*
 * Keeps the plan as one file and detects other desks' saves by comparing whole contents. load
 * remembers whether the file existed and what it held; save takes the lock, reads the file again
 * and writes only if both still match. Existence counts apart from content, so a missing file and
 * an empty one are different versions.
 */
#include "SharedPlan.h"

#include "core/files/FileStore.h"
#include "core/files/SaveLock.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

FolderPlan::FolderPlan(const QString& listPath) : m_path(PathFor(listPath)) {}

SharedPlan::Opened FolderPlan::load()
{
    Opened opened;
    m_loadedExisted = FileStore::Exists(m_path);
    m_loaded.clear();
    if (!m_loadedExisted)
        return opened;
    std::optional<QByteArray> bytes = FileStore::ReadAll(m_path, MaxBytes, &opened.file);
    if (!bytes) {
        opened.status = Status::Unreadable;
        return opened;
    }
    opened.status = Status::Loaded;
    m_loaded = std::move(*bytes);
    opened.bytes = m_loaded;
    return opened;
}

SharedPlan::Result FolderPlan::save(const QByteArray& bytes)
{
    Result result;
    SaveLock lock(SaveLock::PathFor(m_path), SaveLock::DefaultStaleMilliseconds);
    if (!lock.tryLock(WaitMilliseconds)) {
        result.outcome = lock.error() == SaveLock::Error::Held ? Outcome::Busy : Outcome::Failed;
        result.holder = lock.holder();
        return result;
    }
    const bool exists = FileStore::Exists(m_path);
    QByteArray current;
    // A failed read returns with outcome still at its default, Failed, and the reason in
    // result.read; the remembered version stays as it was.
    if (exists) {
        std::optional<QByteArray> read = FileStore::ReadAll(m_path, MaxBytes, &result.read);
        if (!read)
            return result;
        current = std::move(*read);
    }
    if (exists != m_loadedExisted || current != m_loaded) {
        m_loadedExisted = exists;
        m_loaded = current;
        result.outcome = Outcome::ChangedElsewhere;
        return result;
    }
    // Empty bytes remove the file, and with no file there is nothing to do. Bytes equal to the
    // file's skip the write, yet both cases end as Saved.
    if (bytes.isEmpty()) {
        if (exists && ::unlink(QFile::encodeName(m_path).constData()) != 0) {
            result.write.cause = FileStore::WriteFailure::Cause::System;
            result.write.code = errno;
            return result;
        }
    } else if (!exists || current != bytes) {
        const FileStore::LockedWrite locked(m_path, SaveLock::DefaultStaleMilliseconds,
                                            [&lock] { return lock.refreshIfDue(); });
        if (!FileStore::Replace(m_path, bytes, &result.write))
            return result;
    }
    m_loadedExisted = !bytes.isEmpty();
    m_loaded = bytes;
    result.outcome = Outcome::Saved;
    return result;
}
