#pragma once

#include "core/files/FileStore.h"

#include <QString>

#include <optional>

/// Reads and writes single values of an INI text file. The file is opened
/// afresh by every call and nothing is held open between calls. A write
/// touches only the line of its key (or adds the missing section and key):
/// every other byte of the file stays as it was, comments and line ends
/// included. Section and key names match whatever their letter case.
class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }

    /// The value with surrounding blanks removed; empty when the file, the
    /// section or the key is missing. Nothing when the file is there but
    /// cannot be read: a link, a special file, or far too large for a store
    /// (failure says which).
    std::optional<QString> read(const QString& section, const QString& key,
                                FileStore::ReadFailure* failure = nullptr) const;

    /// Why a value could not be set: the file as it stands could not be
    /// read, or the new one could not be written.
    struct SetFailure {
        FileStore::ReadFailure read;
        FileStore::WriteFailure write;
        bool failed() const { return read.failed() || write.failed(); }
    };
    /// Sets the value, creating the file, section and key when missing. The
    /// file is replaced only once everything was written, so a failed write
    /// leaves the old file as it was.
    bool setValue(const QString& section, const QString& key, const QString& value,
                  SetFailure* failure = nullptr) const;

private:
    QString m_path;
};
