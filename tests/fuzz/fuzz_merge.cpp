// Whatever two workstations did to one list, the merge gives what any merge
// must (tests/support/MergeCheck.h: nothing neither side changed is lost or
// moved, nobody stands on more rows than the sides gave them, a row changed
// differently on both is contested, a change made on one side survives,
// saving again changes nothing), and the merged list saves and loads back
// as the same rows.
//
// Input: a first byte choosing the kind of list (odd: the seat list), then
// base, mine and theirs as Windows-1252 text separated by NUL bytes, rows
// separated by LF or CR (as a file's lines are: no row holds one). A row
// written "seat=person" is booked as the booking dialog books it; any other
// row stands as it is.
#include "FuzzSupport.h"

#include "core/files/Cp1252.h"
#include "core/rows/Rows.h"
#include "support/MergeCheck.h"

namespace {

QStringList rowsOf(const QByteArray& part)
{
    QStringList rows;
    if (part.isEmpty())
        return rows;
    for (const QByteArray& line : QByteArray(part).replace('\r', '\n').split('\n')) {
        const QString text = Rows::Trim(Cp1252::Decode(line));
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        // As the booking dialog books: never on a seat name that fits to blanks.
        const bool booked = eq > 0 && !Rows::IsBlankSeat(text.left(eq));
        rows.append(booked ? Rows::MakeBookingRow(text.left(eq), text.mid(eq + 1), QStringLiteral("1"))
                           : text);
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const RowMerge::Identity identity =
        data[0] % 2 ? RowMerge::Identity::WholeRow : RowMerge::Identity::SeatField;
    const QList<QByteArray> parts = Fuzz::Bytes(data + 1, size - 1).split('\0');
    if (parts.size() != 3)
        return 0;
    const QStringList base = rowsOf(parts[0]);
    const QStringList mine = rowsOf(parts[1]);
    const QStringList theirs = rowsOf(parts[2]);
    const RowMerge::Result result = RowMerge::Merge(RowList(base), RowList(mine), RowList(theirs), identity);
    const QString broken = MergeCheck::Violation(base, mine, theirs, identity, result);
    FUZZ_CHECK(broken.isEmpty(),
               broken + QLatin1Char('\n') + MergeCheck::Describe(base, mine, theirs, result));

    const QString path = Fuzz::ScratchPath("merged.eve");
    FUZZ_CHECK(Rows::SaveRows(path, result.rows), MergeCheck::Describe(base, mine, theirs, result));
    const std::optional<RowList> loaded = Rows::LoadRows(path);
    FUZZ_CHECK(loaded && loaded->count() == result.rows.count(),
               MergeCheck::Describe(base, mine, theirs, result));
    for (int i = 0; i < loaded->count(); ++i)
        FUZZ_CHECK(RowMerge::SameRow(*loaded, i, result.rows, i) || result.rows.exactAt(i) != nullptr,
                   MergeCheck::Describe(base, mine, theirs, result));
    return 0;
}
