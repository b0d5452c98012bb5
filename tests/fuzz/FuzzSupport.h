#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

/// The entry point of every fuzz target: libFuzzer calls it with each input
/// it makes, the replay program with each file of a target's corpus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace Fuzz {

inline QByteArray Bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

/// A path in a scratch folder of this run, the same for the same name: the
/// list files and the INI store are reached only through paths.
QString ScratchPath(const char* name);

/// Replaces the file's content with bytes (aborts if that is impossible:
/// the run would prove nothing).
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

/// Reports a broken property and aborts: a crash for libFuzzer, a failure
/// for the replay.
[[noreturn]] void Fail(const char* property, const QString& detail);

} // namespace Fuzz

#define FUZZ_CHECK(property, detail)                                                                         \
    do {                                                                                                     \
        if (!(property))                                                                                     \
            Fuzz::Fail(#property, detail);                                                                   \
    } while (false)
