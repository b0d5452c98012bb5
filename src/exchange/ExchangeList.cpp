/*
 * Leads the operator through exporting a list or importing one, from the first dialog to the
 * result. ExportList goes from the options to the file name, then builds the table, writes it and
 * reports how it went. The two import functions share import(), which loads a file, plans its
 * effect on the shown rows, previews it and returns a new list. The list passed in is left as it
 * was, and keeping the result is up to the caller. Cancelling a dialog ends the run without a
 * message.
 */
#include "ExchangeList.h"

#include "core/exchange/Csv.h"
#include "core/exchange/ImportPlan.h"
#include "core/exchange/ItalianNumber.h"
#include "core/exchange/Ods.h"
#include "core/exchange/SheetFile.h"
#include "core/exchange/Xlsx.h"
#include "exchange/Esporta.h"
#include "exchange/ExchangeNotices.h"
#include "exchange/Importa.h"
#include "kit/FileDialogs.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The wait cursor while a long list is written or read.
class Busy {
public:
    // Qt keeps override cursors on a stack, so each push needs one pop. The destructor pops on an
    // early return as well; a copy would pop a second time, hence the deleted copy operations.
    Busy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Busy() { QApplication::restoreOverrideCursor(); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

// The suffix carries no dot; the code that joins it to a name adds one.
struct FormatInfo {
    QString suffix;
    QString filter;
};

FormatInfo formatInfo(TfrmEsporta::Format format)
{
    switch (format) {
    case TfrmEsporta::Format::Ods:
        return {QStringLiteral("ods"), QStringLiteral("LibreOffice (*.ods)")};
    case TfrmEsporta::Format::Csv:
        return {QStringLiteral("csv"), QStringLiteral("CSV per Excel (*.csv)")};
    // Leaves the switch for the last return, which therefore also answers for a value outside the
    // enumerators.
    case TfrmEsporta::Format::Xlsx:
        break;
    }
    return {QStringLiteral("xlsx"), QStringLiteral("Excel (*.xlsx)")};
}

// A file name made from an event's name: the characters no file system
// takes become spaces.
QString fileNameOf(const QString& name)
{
    // Works on a copy and puts one space for each character replaced: "Gala 1/2" becomes "Gala 1
    // 2".
    QString file = name;
    for (QChar& c : file) {
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c))
            c = QLatin1Char(' ');
    }
    // Trimmed after the replacement, which can itself leave spaces at the ends: "Gala?" first
    // turns into "Gala ". A name made only of such characters ends up empty and takes the fixed
    // name.
    file = file.trimmed();
    return file.isEmpty() ? QStringLiteral("Elenco posti") : file;
}

// The chosen name always ends in the format's extension, so an export can
// never take the name of a list or an archive of the program folder.
QString withSuffix(const QString& path, const QString& suffix)
{
    // Case is ignored and only the part after the last dot counts: for xlsx, "posti.XLSX" is kept,
    // while "posti.csv" becomes "posti.csv.xlsx".
    if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) == 0)
        return path;
    return path + QLatin1Char('.') + suffix;
}

// The encoding matters to CSV alone. The writer reports through failure, which ExportList reads
// only when the result is false.
bool write(const ExportTable& table, TfrmEsporta::Format format, Csv::Encoding encoding, const QString& path,
           SheetWriteFailure* failure)
{
    switch (format) {
    case TfrmEsporta::Format::Ods:
        return Ods::Write(table, path, failure);
    case TfrmEsporta::Format::Csv:
        return Csv::Write(table, path, encoding, failure);
    case TfrmEsporta::Format::Xlsx:
        break;
    }
    return Xlsx::Write(table, path, failure);
}

QString rowsWritten(qsizetype rows)
{
    return rows == 1 ? QStringLiteral("una riga") : QStringLiteral("%1 righe").arg(ItalianNumber(rows));
}

// Returns nothing when no file is chosen, when it cannot be read or has no rows, when the preview
// is not accepted, or when the plan holds no change. A caller that gets a list therefore has
// something to take over.
std::optional<RowList> import(QWidget* owner, const RowList& shown, ImportPlan::Kind kind)
{
    FileDialogs::Request request;
    request.kind = FileDialogs::Request::Kind::Open;
    request.caption = kind == ImportPlan::Kind::Bookings
                          ? QStringLiteral("Importa le prenotazioni da un file")
                          : QStringLiteral("Importa i posti da un file");
    request.proposed = FileDialogs::StartFolder();
    request.filters = {QStringLiteral("Fogli di calcolo (*.xlsx *.ods *.csv *.txt)"),
                       QStringLiteral("Tutti i file (*)")};
    const QString path = FileDialogs::Ask(owner, request);
    if (path.isEmpty())
        return std::nullopt;
    const QString name = QFileInfo(path).fileName();
    // Declared outside the block because the result must outlive the wait cursor, which is gone
    // before a message box opens.
    SheetFile::Read read;
    {
        Busy busy;
        read = SheetFile::Load(path);
    }
    if (!read.ok()) {
        // Both texts go in with one arg call. With two chained calls, a file named "sconto%2.csv"
        // would have its own %2 filled with the reason.
        ShowWarning(QStringLiteral("Attenzione: non è stato possibile importare il file %1: %2.")
                        .arg(name, ExchangeNotices::ReadReason(read.failure)));
        return std::nullopt;
    }
    if (read.table.rowCount() == 0) {
        ShowWarning(QStringLiteral("Attenzione: il file %1 non contiene righe da importare.").arg(name));
        return std::nullopt;
    }
    // The plan is built before the preview, which receives it, and is asked again once the dialog
    // has closed. Using one object throughout keeps the preview and the applied changes in step.
    ImportPlan plan(read.table, shown, kind);
    TfrmImporta preview(owner, read.table, plan, kind, name, ExchangeNotices::About(read));
    if (Modal::Exec(preview) != QDialog::Accepted || !plan.hasChanges())
        return std::nullopt;
    // Destroyed only after the return value is made, so the wait cursor lasts through apply().
    Busy busy;
    return plan.apply();
}

} // namespace

void ExportList(QWidget* owner, const ExportRequest& request)
{
    // Decides three things together: whether rows can be chosen, which file name is proposed and
    // which kind of table is built.
    const bool event = request.list == ExportRequest::List::Event;
    TfrmEsporta dialog(owner, event, request.unsaved);
    if (Modal::Exec(dialog) != QDialog::Accepted)
        return;
    const TfrmEsporta::Format format = dialog.format();
    const FormatInfo info = formatInfo(format);
    const QString base = event ? fileNameOf(request.eventName) : QStringLiteral("Elenco posti");
    FileDialogs::Request ask;
    ask.kind = FileDialogs::Request::Kind::Save;
    ask.caption = QStringLiteral("Esporta l'elenco");
    ask.proposed = QDir(FileDialogs::StartFolder()).filePath(base + QLatin1Char('.') + info.suffix);
    ask.filters = {info.filter};
    ask.defaultSuffix = info.suffix;
    const QString chosen = FileDialogs::Ask(owner, ask);
    if (chosen.isEmpty())
        return;
    // Checked again on the answer, since the operator may type another extension: "lista.txt"
    // exported as ODS goes to "lista.txt.ods".
    const QString path = withSuffix(chosen, info.suffix);
    const ExportTable table = event
                                  ? ExportTables::Bookings(request.rows, dialog.rowChoice(),
                                                           QStringLiteral("Elenco posti prenotati per ") +
                                                               request.eventName.trimmed(),
                                                           request.eventName)
                                  : ExportTables::Seats(request.rows, QStringLiteral("Elenco posti a sedere"),
                                                        QStringLiteral("Elenco posti"));
    SheetWriteFailure failure;
    bool written = false;
    {
        Busy busy;
        written = write(table, format, dialog.encoding(), path, &failure);
    }
    if (!written) {
        ShowWarning(QStringLiteral("Attenzione: non è stato possibile esportare l'elenco nel file %1: %2.")
                        .arg(QDir::toNativeSeparators(path), ExchangeNotices::WriteReason(failure)));
        return;
    }
    // The count comes from the table, not from request.rows, because the row choice can leave rows
    // out.
    QString text = QStringLiteral("L'elenco è stato esportato nel file %1 (%2 oltre all'intestazione).")
                       .arg(QDir::toNativeSeparators(path), rowsWritten(table.rowCount));
    if (request.unsaved)
        text += QStringLiteral(
            "\r\n\r\nIl file contiene l'elenco come appare sullo schermo, comprese le modifiche "
            "non ancora salvate.");
    ShowInformation(text);
}

std::optional<RowList> ImportBookings(QWidget* owner, const RowList& shown)
{
    return import(owner, shown, ImportPlan::Kind::Bookings);
}

std::optional<RowList> ImportSeatNames(QWidget* owner, const RowList& shown)
{
    return import(owner, shown, ImportPlan::Kind::SeatNames);
}
