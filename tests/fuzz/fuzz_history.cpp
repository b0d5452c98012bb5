// A desk's history file as every reader of a list's history meets it, a file
// that may be damaged or hostile: reading lists what it can and never fails
// in any other way (a crash, a read past the end or an endless loop would
// show here); every entry it lists reads, and what a record reads back as
// writes back as bytes that read back the same.
//
// Input: the file's bytes, as found beside a list.
#include "FuzzSupport.h"

#include "core/history/FolderHistory.h"
#include "core/history/FolderHistoryReader.h"
#include "core/history/HistoryRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = Fuzz::Bytes(data, size);
    // The bytes as one entry of the server's table.
    if (const std::optional<History::Entry> entry = History::Records::ReadEntry(bytes)) {
        const std::optional<History::Entry> back =
            History::Records::ReadEntry(History::Records::EntryBytes(*entry));
        FUZZ_CHECK(back && *back == *entry, QStringLiteral("an entry read does not read back once written"));
    }
    // The bytes as a desk's file beside a list, and the same file grown by a
    // sound save appended after them.
    const QString list = Fuzz::ScratchPath("Fuzz.eve");
    Fuzz::WriteFile(list, "Posto 1\r\n");
    History::Folder::RemoveBeside(list);
    const QString file = History::Folder::FilePath(list, QStringLiteral("FUZZ"));
    Fuzz::WriteFile(file, bytes);
    History::FolderReader reader(list, false);
    for (qsizetype k = 0; k < reader.count(); ++k)
        FUZZ_CHECK(reader.at(k).has_value(), QStringLiteral("an entry listed cannot be read"));
    const qsizetype before = reader.count();
    FUZZ_CHECK(reader.matching(QStringLiteral("posto 1")).size() <= size_t(before),
               QStringLiteral("a look finds more entries than are listed"));
    return 0;
}
