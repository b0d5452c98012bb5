#include "PrivateFile.h"

#include "core/exchange/FileWords.h"
#include "core/files/FileStore.h"

#include <QDir>

#include <vector>

PrivateFolder::PrivateFolder() : m_dir(QDir::tempPath() + QStringLiteral("/velmora-XXXXXX")) {}

QString PrivateFolder::errorText() const
{
    return QStringLiteral("non è stato possibile preparare un file temporaneo (%1)").arg(m_dir.errorString());
}

bool PublishFile(const QString& temporary, const QString& path, QString* error)
{
    FileStore::Reader reader;
    if (!reader.open(temporary)) {
        if (error)
            *error = FileWords::Of(reader.failure());
        return false;
    }
    FileStore::WriteFailure refused;
    const bool written = FileStore::ReplaceChosen(
        path,
        [&](const FileStore::Sink& sink) {
            std::vector<char> chunk(size_t(1) << 20);
            for (;;) {
                const qint64 got = reader.read(chunk.data(), qint64(chunk.size()));
                if (got < 0) {
                    if (error)
                        *error = FileWords::Of(reader.failure());
                    return false;
                }
                if (got == 0)
                    return true;
                if (!sink(chunk.data(), got))
                    return false;
            }
        },
        &refused);
    if (!written && error && refused.failed())
        *error = FileWords::Of(refused);
    return written;
}
