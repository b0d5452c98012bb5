#pragma once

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
    /// cannot be read: a link, a special file, or far too large for a store.
    std::optional<QString> read(const QString& section, const QString& key, QString* error = nullptr) const;

    /// Sets the value, creating the file, section and key when missing. The
    /// file is replaced only once everything was written, so a failed write
    /// leaves the old file as it was.
    bool setValue(const QString& section, const QString& key, const QString& value,
                  QString* error = nullptr) const;

private:
    QString m_path;
};
