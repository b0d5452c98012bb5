/*
 * Checks the Italian wording that ExchangeNotices gives to the plain facts of an import or export.
 * Four pairs of slots cover read failures, write failures, the description of a file that was read
 * and the outcome of a row. In each pair the _data slot lists facts beside their expected words,
 * and the other slot runs once per row and compares the two. The helpers build the facts directly,
 * so no file is opened and no dialog is shown.
 */
#include "core/exchange/ImportPlan.h"
#include "core/exchange/SheetFile.h"
#include "core/exchange/SheetReadFailure.h"
#include "core/exchange/SheetWriteFailure.h"
#include "exchange/ExchangeNotices.h"

#include <QTest>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

using ReadCause = SheetReadFailure::Cause;
using WriteCause = SheetWriteFailure::Cause;
using Verdict = ImportPlan::Verdict;
using Refusal = ImportPlan::Refusal;

// The unit of the limit depends on the cause: bytes for the size causes, otherwise a number of
// files, rows or characters. It stays 0 for causes whose words name no limit.
SheetReadFailure Refused(ReadCause cause, qint64 limit = 0)
{
    return SheetReadFailure::Of(cause, limit);
}

// Wraps a failure of the file itself: the outer cause is File, and the real reason sits in the
// nested cause with its errno code, or 0 where the system gave none.
SheetReadFailure RefusedByFile(FileStore::ReadFailure::Cause cause, int code = 0)
{
    SheetReadFailure failure = SheetReadFailure::Of(ReadCause::File);
    failure.file.cause = cause;
    failure.file.code = code;
    return failure;
}

// The write counterpart of RefusedByFile; the file failure is handed over whole through OfFile.
SheetWriteFailure NotWritten(FileStore::WriteFailure::Cause cause, int code = 0, int limit = 0)
{
    FileStore::WriteFailure file;
    file.cause = cause;
    file.code = code;
    file.limit = limit;
    return SheetWriteFailure::OfFile(file);
}

// A write failure that carries a read failure: the trouble arose when the exported file was read
// again, so the cause is of the reading kind.
SheetWriteFailure NotReadBack(FileStore::ReadFailure::Cause cause, int code = 0)
{
    FileStore::ReadFailure read;
    read.cause = cause;
    read.code = code;
    return SheetWriteFailure::OfReread(read);
}

// The meaning of detail follows the verdict: for Repeated it is the earlier row counted from 0,
// for a text that is too long its length. Other verdicts leave it at 0.
ImportPlan::Outcome Judged(Verdict verdict, Refusal refusal = Refusal::None, qsizetype detail = 0)
{
    ImportPlan::Outcome outcome;
    outcome.verdict = verdict;
    outcome.refusal = refusal;
    outcome.detail = detail;
    return outcome;
}

} // namespace

// Lets these types travel through addColumn and QFETCH. The macro must stand at global scope,
// outside the unnamed namespace, and before the first use of the types in the class below.
Q_DECLARE_METATYPE(SheetReadFailure)
Q_DECLARE_METATYPE(SheetWriteFailure)
Q_DECLARE_METATYPE(SheetFile::Kind)
Q_DECLARE_METATYPE(CsvReader::Encoding)
Q_DECLARE_METATYPE(ImportPlan::Outcome)

/// The words of the facts the spreadsheets hand up: why a file was not read
/// for an import or not written by an export, what was read, and what an
/// import does to each row. Each is worded as the program has always
/// worded it.
class TestExchangeNotices : public QObject {
    Q_OBJECT
private slots:
    // Covers three ways of wording: a fixed sentence per cause, the system's own text for an errno
    // code, and a sentence with a formatted limit.
    void readReasons_data()
    {
        QTest::addColumn<SheetReadFailure>("failure");
        QTest::addColumn<QString>("words");
        using FileCause = FileStore::ReadFailure::Cause;
        // No failure gives no words, so a caller gets an empty text and not a made-up reason.
        QTest::newRow("none") << Refused(ReadCause::None) << QString();
        QTest::newRow("a link") << RefusedByFile(FileCause::Link)
                                << u"il file è un collegamento a un altro file"_s;
        QTest::newRow("a FIFO") << RefusedByFile(FileCause::Special) << u"non è un file normale"_s;
        // With an errno code the words are the system's message for it, untranslated: ENOENT gives
        // "No such file or directory". The expected text therefore depends on the C library and
        // the locale of the run.
        QTest::newRow("missing") << RefusedByFile(FileCause::Missing, ENOENT)
                                 << u"No such file or directory"_s;
        QTest::newRow("denied") << RefusedByFile(FileCause::Denied, EACCES) << u"Permission denied"_s;
        // Bytes are shown in units of 1,048,576: 128 shifted left by 20 is 134,217,728 bytes,
        // worded as 128 MB.
        QTest::newRow("too large") << Refused(ReadCause::TooLarge, qint64(128) << 20)
                                   << u"il file supera 128 MB"_s;
        // The cast comes before the shift because 2,147,483,648 does not fit in a 32-bit int. The
        // result, 2048, also shows the Italian dot between thousands.
        QTest::newRow("too large, thousands")
            << Refused(ReadCause::TooLarge, qint64(2048) << 20) << u"il file supera 2.048 MB"_s;
        QTest::newRow("old Excel")
            << Refused(ReadCause::OldExcel)
            << u"è un file di Excel 97-2003 (.xls): aprirlo e salvarlo come .xlsx, poi "
               u"importare quello"_s;
        QTest::newRow("a web page") << Refused(ReadCause::NotASheet)
                                    << u"il file non è un foglio di calcolo (XLSX, ODS) né un CSV"_s;
        QTest::newRow("binary") << Refused(ReadCause::NotText)
                                << u"il file non è un foglio di calcolo né un file di testo"_s;
        QTest::newRow("zip without a sheet")
            << Refused(ReadCause::NoSheetInZip) << u"il file compresso non contiene un foglio di calcolo"_s;
        QTest::newRow("damaged") << Refused(ReadCause::Damaged)
                                 << u"il file è danneggiato o non è un foglio di calcolo"_s;
        QTest::newRow("too many files")
            << Refused(ReadCause::TooManyFiles, 10'000) << u"il file compresso contiene più di 10.000 file"_s;
        // 1 shifted left by 30 is 1,073,741,824 bytes, which gives 1.024 MB; the words stay in MB
        // and do not move on to GB.
        QTest::newRow("unpacks too far") << Refused(ReadCause::TooLargeUnpacked, qint64(1) << 30)
                                         << u"il file compresso si espande oltre 1.024 MB"_s;
        // A number of rows is printed as handed over, with dots added and no rounding.
        QTest::newRow("too many rows")
            << Refused(ReadCause::TooManyRows, 1'000'001) << u"il file contiene più di 1.000.001 righe"_s;
        // The same number as in "too large", but it counts characters here, so it is written out
        // in full and not turned into MB.
        QTest::newRow("too much text") << Refused(ReadCause::TooManyCharacters, qint64(128) << 20)
                                       << u"il file contiene più di 134.217.728 caratteri di testo"_s;
    }
    void readReasons()
    {
        QFETCH(SheetReadFailure, failure);
        QFETCH(QString, words);
        QCOMPARE(ExchangeNotices::ReadReason(failure), words);
    }

    // Here the text in parentheses is an optional detail from the system or the library; causes of
    // the file itself have a fixed sentence or the system's message.
    void writeReasons_data()
    {
        QTest::addColumn<SheetWriteFailure>("failure");
        QTest::addColumn<QString>("words");
        using FileCause = FileStore::WriteFailure::Cause;
        QTest::newRow("none") << SheetWriteFailure() << QString();
        QTest::newRow("no folder") << NotWritten(FileCause::NoFolder) << u"la cartella non esiste"_s;
        QTest::newRow("a folder") << NotWritten(FileCause::IsFolder)
                                  << u"esiste già una cartella con questo nome"_s;
        QTest::newRow("no name") << NotWritten(FileCause::NoName)
                                 << u"non è stato indicato il nome del file"_s;
        QTest::newRow("reserved") << NotWritten(FileCause::Reserved)
                                  << u"il nome del file è riservato al programma"_s;
        QTest::newRow("a link") << NotWritten(FileCause::Link)
                                << u"il file è un collegamento a un altro file"_s;
        QTest::newRow("read-only") << NotWritten(FileCause::ReadOnly) << u"il file è di sola lettura"_s;
        QTest::newRow("disk full") << NotWritten(FileCause::System, ENOSPC) << u"No space left on device"_s;
        // The reread failure is worded by its errno code, just as a failed write is; the words do
        // not say which of the two steps failed.
        QTest::newRow("not read back")
            << NotReadBack(FileStore::ReadFailure::Cause::System, EIO) << u"Input/output error"_s;
        QTest::newRow("no private folder")
            << SheetWriteFailure::Of(WriteCause::PrivateFolder, u"Permission denied"_s)
            << u"non è stato possibile preparare un file temporaneo (Permission denied)"_s;
        // Without a detail the sentence ends plainly, with no empty parentheses; the next row has
        // the same cause with a detail.
        QTest::newRow("workbook not started") << SheetWriteFailure::Of(WriteCause::Unprepared)
                                              << u"non è stato possibile preparare il foglio di calcolo"_s;
        QTest::newRow("zip not started")
            << SheetWriteFailure::Of(WriteCause::Unprepared, u"Malloc failure"_s)
            << u"non è stato possibile preparare il foglio di calcolo (Malloc failure)"_s;
        // The library's message is passed on unchanged, even its full stop, which ends up before
        // the closing parenthesis.
        QTest::newRow("library failed")
            << SheetWriteFailure::Of(WriteCause::Unwritten, u"Error creating output xlsx file. Usually a "
                                                            u"permissions error."_s)
            << u"la scrittura del foglio di calcolo non è riuscita (Error creating output xlsx file. Usually "
               u"a permissions error.)"_s;
    }
    void writeReasons()
    {
        QFETCH(SheetWriteFailure, failure);
        QFETCH(QString, words);
        QCOMPARE(ExchangeNotices::WriteReason(failure), words);
    }

    void whatWasRead_data()
    {
        QTest::addColumn<SheetFile::Kind>("kind");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<CsvReader::Encoding>("encoding");
        QTest::addColumn<QString>("words");
        using Kind = SheetFile::Kind;
        using Encoding = CsvReader::Encoding;
        // Filler for the workbook rows, which have no separator. It is a real separator on
        // purpose: the expected words show that neither it nor the encoding is mentioned unless
        // the kind is Csv.
        const QChar none = u';';
        QTest::newRow("workbook") << Kind::Xlsx << u"Iscritti"_s << none << Encoding::Windows1252
                                  << u"Excel (.xlsx), foglio «Iscritti»"_s;
        // An empty sheet name drops the whole "foglio" part, comma included, so no empty quotation
        // marks appear.
        QTest::newRow("workbook, no sheet name")
            << Kind::Xlsx << QString() << none << Encoding::Windows1252 << u"Excel (.xlsx)"_s;
        QTest::newRow("OpenDocument") << Kind::Ods << u"Foglio1"_s << none << Encoding::Utf8
                                      << u"LibreOffice (.ods), foglio «Foglio1»"_s;
        QTest::newRow("CSV ; Windows-1252") << Kind::Csv << QString() << QChar(u';') << Encoding::Windows1252
                                            << u"CSV, separatore «;», Windows-1252"_s;
        QTest::newRow("CSV , UTF-8") << Kind::Csv << QString() << QChar(u',') << Encoding::Utf8
                                     << u"CSV, separatore «,», UTF-8"_s;
        // A tab would be invisible between quotation marks, so it is named by a word. The encoding
        // with a mark is told apart from plain UTF-8 by "con BOM".
        QTest::newRow("CSV tab, mark") << Kind::Csv << QString() << QChar(u'\t') << Encoding::Utf8WithMark
                                       << u"CSV, separatore tabulazione, UTF-8 con BOM"_s;
        QTest::newRow("CSV tab, UTF-16") << Kind::Csv << QString() << QChar(u'\t') << Encoding::Utf16
                                         << u"CSV, separatore tabulazione, UTF-16"_s;
    }
    void whatWasRead()
    {
        QFETCH(SheetFile::Kind, kind);
        QFETCH(QString, sheet);
        QFETCH(QChar, separator);
        QFETCH(CsvReader::Encoding, encoding);
        QFETCH(QString, words);
        // Fills just the four fields that the description is compared on; everything else in the
        // record keeps its default.
        SheetFile::Read read;
        read.kind = kind;
        read.sheetName = sheet;
        read.separator = separator;
        read.encoding = encoding;
        QCOMPARE(ExchangeNotices::About(read), words);
    }

    // The holder is the person who already has the seat. It is given for Replace and Taken, whose
    // words name that person, and left empty for the other verdicts.
    void outcomes_data()
    {
        QTest::addColumn<ImportPlan::Outcome>("outcome");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("words");
        QTest::newRow("header") << Judged(Verdict::Header) << QString() << u"Intestazione delle colonne"_s;
        QTest::newRow("empty") << Judged(Verdict::Empty) << QString() << u"Riga vuota: ignorata"_s;
        QTest::newRow("book") << Judged(Verdict::Book) << QString() << u"Prenota il posto libero"_s;
        QTest::newRow("add") << Judged(Verdict::Add) << QString() << u"Aggiunge il posto"_s;
        QTest::newRow("add booked") << Judged(Verdict::AddBooked) << QString()
                                    << u"Aggiunge il posto e lo prenota"_s;
        QTest::newRow("replace") << Judged(Verdict::Replace) << u"Rossi"_s
                                 << u"Sostituisce la prenotazione di Rossi"_s;
        QTest::newRow("phone") << Judged(Verdict::UpdatePhone) << QString()
                               << u"Aggiorna il telefono della persona"_s;
        // Unchanged concerns a booking that already matches, Present a seat that is already
        // listed; both change nothing but are worded apart.
        QTest::newRow("unchanged") << Judged(Verdict::Unchanged) << QString()
                                   << u"Già prenotato a questa persona: nessuna modifica"_s;
        QTest::newRow("present") << Judged(Verdict::Present) << QString()
                                 << u"Il posto è già in elenco: nessuna modifica"_s;
        QTest::newRow("taken") << Judged(Verdict::Taken) << u"Niccolò Città"_s
                               << u"Saltata: il posto è già prenotato a Niccolò Città"_s;
        // The detail counts rows from 0 and people count from 1, so 5 is told as "riga 6".
        QTest::newRow("repeated, the earlier row counted from 1")
            << Judged(Verdict::Repeated, Refusal::None, 5) << QString()
            << u"Saltata: il posto compare già alla riga 6"_s;
        QTest::newRow("no seat") << Judged(Verdict::Refused, Refusal::NoSeat) << QString()
                                 << u"Rifiutata: manca il posto"_s;
        // The first number is the fixed limit, the one in parentheses the actual length from
        // detail: 51 is the shortest seat that goes over 50.
        QTest::newRow("seat too long") << Judged(Verdict::Refused, Refusal::SeatTooLong, 51) << QString()
                                       << u"Rifiutata: il posto supera 50 caratteri (51)"_s;
        // The length is printed without dots between thousands, 5000000, unlike the limits in the
        // read failures.
        QTest::newRow("person too long")
            << Judged(Verdict::Refused, Refusal::PersonTooLong, 5'000'000) << QString()
            << u"Rifiutata: la persona supera 30 caratteri (5000000)"_s;
        QTest::newRow("phone too long") << Judged(Verdict::Refused, Refusal::PhoneTooLong, 31) << QString()
                                        << u"Rifiutata: il telefono supera 30 caratteri (31)"_s;
        QTest::newRow("control character") << Judged(Verdict::Refused, Refusal::ControlCharacter) << QString()
                                           << u"Rifiutata: contiene caratteri di controllo"_s;
    }
    void outcomes()
    {
        QFETCH(ImportPlan::Outcome, outcome);
        QFETCH(QString, holder);
        QFETCH(QString, words);
        QCOMPARE(ExchangeNotices::Outcome(outcome, holder), words);
    }
};

// The wording needs no widgets, so this main creates a core application alone and the test can run
// without a display.
QTEST_GUILESS_MAIN(TestExchangeNotices)
#include "tst_notices.moc"
