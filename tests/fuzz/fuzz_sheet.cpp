// Reading a spreadsheet for an import: any bytes, as a CSV, an XLSX or an
// ODS, come back as a table within the limits or as a refusal with a cause,
// never a crash; and the import of whatever was read changes only the rows
// it says it changes, appends only what it says it adds, and builds only
// rows whose fields fit their widths.
//
// Input: the file's bytes.
#include "FuzzSupport.h"

#include "core/exchange/ImportPlan.h"
#include "core/exchange/SheetFile.h"
#include "core/rows/Rows.h"

namespace {

// Small limits, so a run reaches them often and stays quick.
ReadLimits smallLimits()
{
    ReadLimits limits;
    limits.fileBytes = 1 << 20;
    limits.unpackedBytes = 2 << 20;
    limits.rows = 300;
    limits.columns = 8;
    limits.cellCharacters = 80;
    limits.textCharacters = 40'000;
    limits.zipEntries = 64;
    return limits;
}

void checkTable(const SheetTable& table, const ReadLimits& limits)
{
    FUZZ_CHECK(table.rowCount() <= limits.rows, QString::number(table.rowCount()));
    qsizetype text = 0;
    for (int row = 0; row < table.rowCount(); ++row) {
        FUZZ_CHECK(table.cellCount(row) <= limits.columns, QString::number(table.cellCount(row)));
        FUZZ_CHECK(table.cellCount(row) <= table.columnCount(), QString::number(row));
        for (int column = 0; column < table.cellCount(row); ++column) {
            const QStringView cell = table.cell(row, column);
            FUZZ_CHECK(cell.size() <= limits.cellCharacters, QString::number(cell.size()));
            FUZZ_CHECK(table.fullLength(row, column) >= cell.size(), cell.toString());
            text += cell.size();
        }
        if (table.cellCount(row) > 0)
            FUZZ_CHECK(!table.cell(row, table.cellCount(row) - 1).isEmpty(), QString::number(row));
    }
    FUZZ_CHECK(text <= limits.textCharacters, QString::number(text));
}

void checkImport(const SheetTable& table, ImportPlan::Kind kind, bool replace)
{
    const RowList shown(QStringList{u"A1"_qs, Rows::MakeBookingRow(u"A2"_qs, u"Rossi"_qs, u"1"_qs), u"a3"_qs,
                                    u"A1"_qs, QString()});
    ImportPlan plan(table, shown, kind);
    plan.plan(ImportPlan::GuessColumns(table, kind), replace);
    FUZZ_CHECK(int(plan.outcomes().size()) == table.rowCount(), QString::number(plan.outcomes().size()));
    const RowList applied = plan.apply();
    const ImportPlan::Counts counts = plan.counts();
    FUZZ_CHECK(applied.count() == shown.count() + counts.added, QString::number(applied.count()));
    std::vector<bool> changed(size_t(shown.count()), false);
    for (int row = 0; row < table.rowCount(); ++row) {
        const ImportPlan::Outcome& outcome = plan.outcome(row);
        const bool changes = outcome.verdict == ImportPlan::Verdict::Book ||
                             outcome.verdict == ImportPlan::Verdict::Replace ||
                             outcome.verdict == ImportPlan::Verdict::UpdatePhone;
        if (changes) {
            FUZZ_CHECK(!changed[size_t(outcome.position)], QString::number(outcome.position));
            changed[size_t(outcome.position)] = true;
        }
        // Every refusal says why, and nothing else is a refusal.
        FUZZ_CHECK((outcome.verdict == ImportPlan::Verdict::Refused) ==
                       (outcome.refusal != ImportPlan::Refusal::None),
                   QString::number(row));
    }
    for (int position = 0; position < shown.count(); ++position) {
        if (!changed[size_t(position)])
            FUZZ_CHECK(applied.at(position) == shown.at(position), QString::number(position));
        else
            FUZZ_CHECK(applied.at(position).size() == Rows::BookingRowWidth, applied.at(position));
    }
    for (int position = shown.count(); position < applied.count(); ++position)
        FUZZ_CHECK(applied.at(position).size() == Rows::SeatWidth ||
                       applied.at(position).size() == Rows::BookingRowWidth,
                   applied.at(position));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ReadLimits limits = smallLimits();
    const SheetFile::Read read = SheetFile::FromBytes(Fuzz::Bytes(data, size), limits);
    if (!read.ok()) {
        // A limit passed is named with its figure, for the words that tell it.
        using Cause = SheetReadFailure::Cause;
        const Cause cause = read.failure.cause;
        const bool limited = cause == Cause::TooManyFiles || cause == Cause::TooLargeUnpacked ||
                             cause == Cause::TooManyRows || cause == Cause::TooManyCharacters;
        FUZZ_CHECK(!limited || read.failure.limit > 0, QString::number(int(cause)));
        return 0;
    }
    checkTable(read.table, limits);
    for (const ImportPlan::Kind kind : {ImportPlan::Kind::Bookings, ImportPlan::Kind::SeatNames}) {
        checkImport(read.table, kind, false);
        checkImport(read.table, kind, true);
    }
    return 0;
}
