/*
 * Makes the private folder a library writes into, and copies a finished file from there to the
 * chosen path by feeding FileStore::ReplaceChosen from a FileStore::Reader, chunk by chunk.
 */
#include "PrivateFile.h"

#include "core/files/FileStore.h"

#include <QDir>

#include <vector>

PrivateFolder::PrivateFolder() : m_dir(QDir::tempPath() + QStringLiteral("/velmora-XXXXXX")) {}

SheetWriteFailure PrivateFolder::failure() const
{
    return SheetWriteFailure::Of(SheetWriteFailure::Cause::PrivateFolder, m_dir.errorString());
}

bool PublishFile(const QString& temporary, const QString& path, SheetWriteFailure* failure)
{
    FileStore::Reader reader;
    if (!reader.open(temporary)) {
        if (failure)
            *failure = SheetWriteFailure::OfReread(reader.failure());
        return false;
    }
    FileStore::WriteFailure refused;
    const bool written = FileStore::ReplaceChosen(
        path,
        [&](const FileStore::Sink& sink) {
            // One buffer of 1 MiB serves every pass, so the memory needed does not grow with the
            // file.
            std::vector<char> chunk(size_t(1) << 20);
            for (;;) {
                const qint64 got = reader.read(chunk.data(), qint64(chunk.size()));
                if (got < 0) {
                    if (failure)
                        *failure = SheetWriteFailure::OfReread(reader.failure());
                    return false;
                }
                if (got == 0)
                    return true;
                if (!sink(chunk.data(), got))
                    return false;
            }
        },
        &refused);
    // The file layer's cause is taken only when it recorded one; otherwise a read error noted in
    // the lambda stays as it is.
    if (!written && failure && refused.failed())
        *failure = SheetWriteFailure::OfFile(refused);
    return written;
}
