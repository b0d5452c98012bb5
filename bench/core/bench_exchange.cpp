// Lists out to spreadsheets and a spreadsheet in, each beside the least the
// same work can cost, measured in the same run: libxlsxwriter writing the
// same strings in a bare loop, the same CSV bytes written and synced as the
// file layer syncs them, and the load of an archive of the same size.
#include "common/BenchMain.h"
#include "common/RawFile.h"
#include "core/exchange/Csv.h"
#include "core/exchange/ExportTable.h"
#include "core/exchange/ImportPlan.h"
#include "core/exchange/Ods.h"
#include "core/exchange/SheetFile.h"
#include "core/exchange/Xlsx.h"
#include "core/rows/Rows.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString seatOf(int i)
{
    return QStringLiteral("Fila %1 posto %2").arg(i / 40 + 1).arg(i % 40 + 1);
}

// An event as it is loaded: three seats in four booked, a phone with a
// leading zero each.
const RowList& eventRows(int count)
{
    static std::optional<RowList> rows;
    static int made = 0;
    if (!rows || made != count) {
        QStringList lines;
        lines.reserve(count);
        for (int i = 0; i < count; ++i)
            lines.append(i % 4 ? Rows::MakeBookingRow(seatOf(i), QStringLiteral("Persona %1").arg(i),
                                                      QStringLiteral("0521 %1").arg(100000 + i))
                               : seatOf(i));
        const QString path = folder().filePath(QStringLiteral("event_%1.eve").arg(count));
        if (!Rows::SaveRows(path, lines))
            qFatal("cannot write the benchmark archive");
        rows = Rows::LoadRows(path);
        made = count;
    }
    return *rows;
}

ExportTable eventTable(int count)
{
    return ExportTables::Bookings(eventRows(count), RowChoice::All, QStringLiteral("Elenco posti prenotati per Bench"),
                                  QStringLiteral("Bench"));
}

void countRows(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void ExportXlsx(benchmark::State& state)
{
    const ExportTable table = eventTable(int(state.range(0)));
    const QString path = folder().filePath(QStringLiteral("export.xlsx"));
    for (auto _ : state) {
        if (!Xlsx::Write(table, path))
            state.SkipWithError("export failed");
    }
    countRows(state);
}

// The same strings, made UTF-8 before the clock starts, handed to
// libxlsxwriter in a bare loop: one sheet, streamed rows, nothing else.
void XlsxBareLoop(benchmark::State& state)
{
    const ExportTable table = eventTable(int(state.range(0)));
    std::vector<std::array<std::string, 3>> cells(size_t(table.rowCount));
    QString row[3];
    for (qsizetype i = 0; i < table.rowCount; ++i) {
        table.cellsOf(i, row);
        for (int c = 0; c < 3; ++c)
            cells[size_t(i)][size_t(c)] = row[c].toStdString();
    }
    const QByteArray path = QFile::encodeName(folder().filePath(QStringLiteral("bare.xlsx")));
    const QByteArray temporary = QFile::encodeName(folder().path());
    for (auto _ : state) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = const_cast<char*>(temporary.constData());
        lxw_workbook* book = workbook_new_opt(path.constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Bench");
        worksheet_write_string(sheet, 0, 0, "Posto", nullptr);
        worksheet_write_string(sheet, 0, 1, "Persona", nullptr);
        worksheet_write_string(sheet, 0, 2, "Telefono", nullptr);
        for (size_t i = 0; i < cells.size(); ++i) {
            for (size_t c = 0; c < 3; ++c) {
                if (!cells[i][c].empty())
                    worksheet_write_string(sheet, lxw_row_t(i + 1), lxw_col_t(c), cells[i][c].c_str(), nullptr);
            }
        }
        if (workbook_close(book) != LXW_NO_ERROR)
            state.SkipWithError("libxlsxwriter failed");
    }
    countRows(state);
}

// No yardstick of its own: how long the OpenDocument export of the same
// event takes, beside the other two.
void ExportOds(benchmark::State& state)
{
    const ExportTable table = eventTable(int(state.range(0)));
    const QString path = folder().filePath(QStringLiteral("export.ods"));
    for (auto _ : state) {
        if (!Ods::Write(table, path))
            state.SkipWithError("export failed");
    }
    countRows(state);
}

void ExportCsv(benchmark::State& state)
{
    const ExportTable table = eventTable(int(state.range(0)));
    const QString path = folder().filePath(QStringLiteral("export.csv"));
    for (auto _ : state) {
        if (!Csv::Write(table, path, Csv::Encoding::Windows1252))
            state.SkipWithError("export failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * QFileInfo(path).size());
    countRows(state);
}

// The bytes of that CSV, written and synced as the file layer syncs them:
// a temporary file, fdatasync, rename, the folder synced.
void CsvRawWrite(benchmark::State& state)
{
    const QString made = folder().filePath(QStringLiteral("made.csv"));
    if (!Csv::Write(eventTable(int(state.range(0))), made, Csv::Encoding::Windows1252))
        qFatal("cannot write the CSV");
    const std::optional<QByteArray> bytes = RawFile::ReadWhole(made);
    const QString path = folder().filePath(QStringLiteral("raw.csv"));
    const QString temporary = folder().filePath(QStringLiteral("raw.csv.tmp"));
    for (auto _ : state) {
        if (!RawFile::ReplaceFlushed(path, temporary, folder().path(), *bytes))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes->size());
    countRows(state);
}

// Registrations for every seat of an event whose seats are all free.
struct ImportCase {
    QString csv;
    RowList shown;
    QString archive; // an archive as large as the CSV
};

const ImportCase& importCase(int count)
{
    static std::optional<ImportCase> made;
    if (made)
        return *made;
    ImportCase c;
    QByteArray csv = "Posto;Persona;Telefono\r\n";
    QStringList seats;
    QByteArray archive;
    for (int i = 0; i < count; ++i) {
        csv += seatOf(i).toLatin1() + ";Persona " + QByteArray::number(i) + ";'0521" + QByteArray::number(100000 + i) +
               "\r\n";
        seats.append(seatOf(i));
    }
    for (int i = 0; archive.size() < csv.size(); ++i)
        archive += Rows::MakeBookingRow(seatOf(i % count), QStringLiteral("Persona %1").arg(i), QStringLiteral("0521"))
                       .trimmed()
                       .toLatin1() +
                   "\r\n";
    archive.truncate(csv.size());
    c.csv = folder().filePath(QStringLiteral("iscritti.csv"));
    c.archive = folder().filePath(QStringLiteral("same_size.eve"));
    QFile out(c.csv);
    QFile eve(c.archive);
    if (!out.open(QIODevice::WriteOnly) || out.write(csv) != csv.size() || !eve.open(QIODevice::WriteOnly) ||
        eve.write(archive) != archive.size())
        qFatal("cannot write the import files");
    const QString seatPath = folder().filePath(QStringLiteral("seats.eve"));
    if (!Rows::SaveRows(seatPath, seats))
        qFatal("cannot write the seats");
    c.shown = *Rows::LoadRows(seatPath);
    made = std::move(c);
    return *made;
}

// The file read, every row judged against the list: what the preview shows.
void ImportCsvPreview(benchmark::State& state)
{
    const ImportCase& c = importCase(int(state.range(0)));
    for (auto _ : state) {
        const SheetFile::Read read = SheetFile::Load(c.csv);
        ImportPlan plan(read.table, c.shown, ImportPlan::Kind::Bookings);
        plan.plan(ImportPlan::GuessColumns(read.table, ImportPlan::Kind::Bookings), false);
        if (plan.counts().booked != state.range(0))
            state.SkipWithError("not every row books its seat");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * QFileInfo(c.csv).size());
    countRows(state);
}

void LoadArchiveOfTheSameSize(benchmark::State& state)
{
    const ImportCase& c = importCase(int(state.range(0)));
    for (auto _ : state) {
        auto rows = Rows::LoadRows(c.archive);
        if (!rows)
            state.SkipWithError("the archive could not be read");
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * QFileInfo(c.archive).size());
}

} // namespace

BENCHMARK(ExportXlsx)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(XlsxBareLoop)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ExportOds)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ExportCsv)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CsvRawWrite)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImportCsvPreview)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadArchiveOfTheSameSize)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
