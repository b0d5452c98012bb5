#pragma once

#include "core/exchange/CsvReader.h"
#include "core/exchange/ImportPlan.h"
#include "core/exchange/SheetFile.h"
#include "core/exchange/SheetReadFailure.h"
#include "core/exchange/SheetWriteFailure.h"

#include <QString>

/// What the export and the import say of the spreadsheets: why a file was
/// not read or written, what was read, and what each row of an import does.
namespace ExchangeNotices {

/// Why a spreadsheet was not read, in the words that follow "non è stato
/// possibile importare il file ...: " ("il file contiene più di 1.000
/// righe"). Empty for no failure.
QString ReadReason(const SheetReadFailure& failure);
/// Why an export was not written, in the words that follow "non è stato
/// possibile esportare l'elenco nel file ...: ". Empty for no failure.
QString WriteReason(const SheetWriteFailure& failure);

/// What was read, for the preview: "Excel (.xlsx), foglio «Iscritti»",
/// "CSV, separatore «;», Windows-1252".
QString About(const SheetFile::Read& read);
/// A CSV's separator and encoding: "CSV, separatore tabulazione, UTF-8".
QString AboutCsv(QChar separator, CsvReader::Encoding encoding);

/// What an import does to a row of the sheet, as the preview shows it;
/// holder is the person the seat is booked to, for an outcome that names
/// them (Replace, Taken).
QString Outcome(const ImportPlan::Outcome& outcome, const QString& holder);
/// The same for a row of a plan worked out.
QString Outcome(const ImportPlan& plan, int row);

} // namespace ExchangeNotices
