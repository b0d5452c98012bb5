// Runs every file of the corpus folders (or single files) given as arguments
// through the fuzz target, the way libFuzzer would, so the normal test build
// keeps checking the properties without libFuzzer.
#include "FuzzSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QStringList inputs;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        QDirIterator it(arg, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        if (!it.hasNext() && QFile::exists(arg))
            inputs.append(arg);
        while (it.hasNext())
            inputs.append(it.next());
    }
    if (inputs.isEmpty()) {
        std::fprintf(stderr, "no corpus file found\n");
        return 1;
    }
    inputs.sort();
    for (const QString& input : std::as_const(inputs)) {
        QFile file(input);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(input));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        std::fprintf(stderr, "%s\n", qPrintable(input));
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               std::size_t(bytes.size()));
    }
    std::printf("%lld inputs replayed\n", static_cast<long long>(inputs.size()));
    return 0;
}
