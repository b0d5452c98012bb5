/*
 * Turns the results of reading, writing and planning an import into Italian text for the operator.
 * ReadReason and WriteReason give fragments that the callers set inside a sentence, so they carry
 * no closing full stop of their own. About names the kind of file read and leaves the details of a
 * CSV to AboutCsv. Outcome describes what one row would do and passes a rejected row on to
 * refusal(). Nothing is kept between calls.
 */
#include "ExchangeNotices.h"

#include "core/exchange/ItalianNumber.h"
#include "kit/FileNotices.h"

namespace {

using Verdict = ImportPlan::Verdict;
using Refusal = ImportPlan::Refusal;

// Shifting by 20 divides by 1,048,576 and drops the remainder: 52,428,800 bytes give 50, and
// 1,572,864 bytes, one and a half times the unit, give 1.
QString megabytes(qint64 bytes)
{
    return ItalianNumber(bytes >> 20);
}

// The three length cases print detail in parentheses after the limit; the others do not read it.
// None yields an empty string.
QString refusal(const ImportPlan::Outcome& o)
{
    switch (o.refusal) {
    case Refusal::NoSeat:
        return QStringLiteral("Rifiutata: manca il posto");
    case Refusal::SeatTooLong:
        // Each arg call fills the lowest marker left, so the limit takes %1 and the detail %2.
        // Chaining works here because a number brings no % of its own.
        return QStringLiteral("Rifiutata: il posto supera %1 caratteri (%2)")
            .arg(ImportPlan::SeatLength)
            .arg(o.detail);
    case Refusal::PersonTooLong:
        return QStringLiteral("Rifiutata: la persona supera %1 caratteri (%2)")
            .arg(ImportPlan::PersonLength)
            .arg(o.detail);
    case Refusal::PhoneTooLong:
        return QStringLiteral("Rifiutata: il telefono supera %1 caratteri (%2)")
            .arg(ImportPlan::PhoneLength)
            .arg(o.detail);
    case Refusal::ControlCharacter:
        return QStringLiteral("Rifiutata: contiene caratteri di controllo");
    case Refusal::None:
        break;
    }
    return QString();
}

} // namespace

namespace ExchangeNotices {

// The unit of failure.limit depends on the cause: bytes for TooLarge and TooLargeUnpacked, hence
// megabytes(), and a plain count for files, rows and characters. A new cause with a limit has to
// pick the matching conversion.
QString ReadReason(const SheetReadFailure& failure)
{
    using Cause = SheetReadFailure::Cause;
    switch (failure.cause) {
    case Cause::None:
        return {};
    case Cause::File:
        return FileNotices::Reason(failure.file);
    case Cause::TooLarge:
        return QStringLiteral("il file supera %1 MB").arg(megabytes(failure.limit));
    case Cause::OldExcel:
        return QStringLiteral("è un file di Excel 97-2003 (.xls): aprirlo e salvarlo come .xlsx, "
                              "poi importare quello");
    case Cause::NotASheet:
        return QStringLiteral("il file non è un foglio di calcolo (XLSX, ODS) né un CSV");
    case Cause::NotText:
        return QStringLiteral("il file non è un foglio di calcolo né un file di testo");
    case Cause::NoSheetInZip:
        return QStringLiteral("il file compresso non contiene un foglio di calcolo");
    case Cause::Damaged:
        return QStringLiteral("il file è danneggiato o non è un foglio di calcolo");
    case Cause::TooManyFiles:
        return QStringLiteral("il file compresso contiene più di %1 file").arg(ItalianNumber(failure.limit));
    case Cause::TooLargeUnpacked:
        return QStringLiteral("il file compresso si espande oltre %1 MB").arg(megabytes(failure.limit));
    case Cause::TooManyRows:
        return QStringLiteral("il file contiene più di %1 righe").arg(ItalianNumber(failure.limit));
    case Cause::TooManyCharacters:
        return QStringLiteral("il file contiene più di %1 caratteri di testo")
            .arg(ItalianNumber(failure.limit));
    }
    return {};
}

QString WriteReason(const SheetWriteFailure& failure)
{
    using Cause = SheetWriteFailure::Cause;
    switch (failure.cause) {
    case Cause::None:
        return {};
    case Cause::File:
        return FileNotices::Reason(failure.file);
    // Reads failure.read, where the File case reads failure.file; exchanging them would describe
    // the wrong step.
    case Cause::Reread:
        return FileNotices::Reason(failure.read);
    case Cause::PrivateFolder:
        return QStringLiteral("non è stato possibile preparare un file temporaneo (%1)").arg(failure.detail);
    case Cause::Unprepared:
        // Tested so that a missing detail does not leave a pair of empty parentheses in the
        // message.
        if (failure.detail.isEmpty())
            return QStringLiteral("non è stato possibile preparare il foglio di calcolo");
        return QStringLiteral("non è stato possibile preparare il foglio di calcolo (%1)")
            .arg(failure.detail);
    case Cause::Unwritten:
        return QStringLiteral("la scrittura del foglio di calcolo non è riuscita (%1)").arg(failure.detail);
    }
    return {};
}

QString About(const SheetFile::Read& read)
{
    QString kind;
    switch (read.kind) {
    case SheetFile::Kind::Csv:
        // Returns at once, because a CSV is described by its separator and encoding and the sheet
        // name below does not apply to it.
        return AboutCsv(read.separator, read.encoding);
    case SheetFile::Kind::Xlsx:
        kind = QStringLiteral("Excel (.xlsx)");
        break;
    case SheetFile::Kind::Ods:
        kind = QStringLiteral("LibreOffice (.ods)");
        break;
    }
    // The sheet is mentioned only when it has a name: with "Gala" in an Excel file the text is
    // "Excel (.xlsx), foglio «Gala»".
    return read.sheetName.isEmpty() ? kind : kind + QStringLiteral(u", foglio «%1»").arg(read.sheetName);
}

// A tab would be invisible between the quotation marks, so it is spelled out; other separators are
// shown as they are. A semicolon with Windows1252 gives "CSV, separatore «;», Windows-1252".
QString AboutCsv(QChar separator, CsvReader::Encoding encoding)
{
    const QString between = separator == QLatin1Char('\t')
                                ? QStringLiteral("tabulazione")
                                : QStringLiteral(u"«") + separator + QStringLiteral(u"»");
    QString code;
    switch (encoding) {
    case CsvReader::Encoding::Windows1252:
        code = QStringLiteral("Windows-1252");
        break;
    case CsvReader::Encoding::Utf8:
        code = QStringLiteral("UTF-8");
        break;
    case CsvReader::Encoding::Utf8WithMark:
        code = QStringLiteral("UTF-8 con BOM");
        break;
    case CsvReader::Encoding::Utf16:
        code = QStringLiteral("UTF-16");
        break;
    }
    // One call fills both markers, so nothing in the separator's text can be taken for the place
    // of the encoding.
    return QStringLiteral("CSV, separatore %1, %2").arg(between, code);
}

// Only Replace and Taken print holder; for the other verdicts its content makes no difference.
QString Outcome(const ImportPlan::Outcome& o, const QString& holder)
{
    switch (o.verdict) {
    case Verdict::Header:
        return QStringLiteral("Intestazione delle colonne");
    case Verdict::Empty:
        return QStringLiteral("Riga vuota: ignorata");
    case Verdict::Book:
        return QStringLiteral("Prenota il posto libero");
    case Verdict::Add:
        return QStringLiteral("Aggiunge il posto");
    case Verdict::AddBooked:
        return QStringLiteral("Aggiunge il posto e lo prenota");
    case Verdict::Replace:
        return QStringLiteral("Sostituisce la prenotazione di %1").arg(holder);
    case Verdict::UpdatePhone:
        return QStringLiteral("Aggiorna il telefono della persona");
    case Verdict::Unchanged:
        return QStringLiteral(u"Già prenotato a questa persona: nessuna modifica");
    case Verdict::Present:
        return QStringLiteral(u"Il posto è già in elenco: nessuna modifica");
    case Verdict::Taken:
        return QStringLiteral(u"Saltata: il posto è già prenotato a %1").arg(holder);
    case Verdict::Repeated:
        // Here detail is a row index counted from zero, unlike the figure refusal() prints: 4 is
        // shown as row 5, the way a spreadsheet numbers its rows.
        return QStringLiteral("Saltata: il posto compare già alla riga %1").arg(o.detail + 1);
    case Verdict::Refused:
        return refusal(o);
    }
    return QString();
}

// For callers that hold the plan: it fetches the row's outcome and, where needed, the holder's
// name, and leaves the wording to the other overload. A new verdict that prints the holder must be
// added to the test here too, or the name would come out empty.
QString Outcome(const ImportPlan& plan, int row)
{
    const ImportPlan::Outcome& o = plan.outcome(row);
    // Only the outcomes that name the seat's holder look the row up.
    const bool named = o.verdict == Verdict::Replace || o.verdict == Verdict::Taken;
    return Outcome(o, named ? plan.personAt(o.position) : QString());
}

} // namespace ExchangeNotices
