/*
 * Shows the program's windows filled with sample data, so that a caller can take their pictures. A
 * Sample comes first: it writes the lists into a temporary folder, points the program there and
 * makes the window set. Entries then pairs window names with functions that take the Sample, fill
 * a window and return it as a Shown. Windows of the set are borrowed and hidden again afterwards,
 * while dialogs are made on the spot and owned by their Shown, so a Shown has to go before its
 * Sample.
 */
#include "WindowGallery.h"

#include "access/CambiaPassword.h"
#include "access/Password.h"
#include "app/Avvio.h"
#include "app/WindowSet.h"
#include "booking/AggiungiPosto.h"
#include "booking/Evento.h"
#include "booking/Prenota_Posto.h"
#include "booking/Riepilogo_Posti.h"
#include "core/content/HelpTopics.h"
#include "core/files/Clock.h"
#include "core/history/FolderHistory.h"
#include "core/history/FolderHistoryReader.h"
#include "core/history/HistoryListModel.h"
#include "core/history/SaveEntries.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "core/seats/SeatSummary.h"
#include "events/ApriEvento.h"
#include "events/CreaEvento.h"
#include "events/EventListModel.h"
#include "history/Cronologia.h"
#include "info/Guida.h"
#include "info/Info.h"
#include "info/Splash.h"
#include "kit/MessageBox.h"
#include "kit/RowListView.h"
#include "kit/ScreenWindow.h"
#include "seats/Aggiungi_Posto.h"
#include "seats/Configura_Posti.h"
#include "seats/Conta_Posti.h"
#include "seats/Modifica_Posto.h"
#include "seats/Numera_Posti.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace WindowGallery {

namespace {

// The event's file name without its extension. The Sample writes the file under this name, and
// eventScreen and history build the same path from it.
const QString Event = QStringLiteral("Convegno di primavera");

// Comparing the count turns a short write into a failure. Empty bytes give 0 == 0, so an event
// without rows counts as written.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray seatList()
{
    QByteArray rows;
    for (int seat = 1; seat <= 60; ++seat)
        rows += "Posto " + QByteArray::number(seat) + "\r\n";
    return rows;
}

QByteArray eventRows()
{
    const struct {
        const char* person;
        const char* phone;
    } booked[] = {{"Rossi Mario", "333 1234567"},     {"Bianchi Laura", "347 7654321"},
                  {"Esposito Giuseppe", ""},          {"Ferrari Anna", "320 1112233"},
                  {"Romano Paolo", "339 4445566"},    {"Colombo Giulia", ""},
                  {"Ricci Francesca", "328 9990001"}, {"Marino Luca", "349 2223344"}};
    QByteArray rows;
    for (int seat = 1; seat <= 40; ++seat) {
        const QString name = QStringLiteral("Posto %1").arg(seat);
        const int index = seat - 1;
        // The eight people take every other seat from the first: index 0, 2 and so on up to 14,
        // which are seats 1, 3 and so on up to 15. Seat 5 has index 4 and gets booked[2]; seat 17
        // has index 16, which is no longer below 16, and stays free.
        const bool isBooked = index < int(std::size(booked)) * 2 && index % 2 == 0;
        const QString row = isBooked ? Rows::MakeBookingRow(name, QString::fromUtf8(booked[index / 2].person),
                                                            QString::fromUtf8(booked[index / 2].phone))
                                     : name;
        // The file is written in Latin-1, so sample names have to stay within that character set.
        rows += Rows::Trim(row).toLatin1() + "\r\n";
    }
    return rows;
}

// Leaves shown.dialog empty, which is how the destructor of Shown knows that the window belongs to
// the set and is to be hidden, not deleted.
Shown screen(ScreenWindow* window)
{
    Shown shown;
    shown.window = window;
    window->ShowWindow();
    return shown;
}

Shown dialog(std::unique_ptr<QWidget> made)
{
    Shown shown;
    // The plain pointer is taken before the move, which leaves made empty.
    shown.window = made.get();
    shown.dialog = std::move(made);
    shown.window->show();
    return shown;
}

// Returns the concrete type, so the caller can fill the dialog's own fields before dialog() takes
// it over as a plain QWidget.
template <class Dialog, class... Args> std::unique_ptr<Dialog> make(Args&&... args)
{
    return std::make_unique<Dialog>(std::forward<Args>(args)...);
}

Shown seatScreen(Sample& sample)
{
    Shown shown = screen(sample.windows().configuraPosti());
    sample.windows().configuraPosti()->rows()->select(4);
    return shown;
}

Shown eventScreen(Sample& sample)
{
    TfrmEvento* event = sample.windows().evento();
    // The event is handed over before the window is shown, so that it opens on the sample event.
    event->SetEvent(sample.path(Event + QStringLiteral(".eve")), Event);
    Shown shown = screen(event);
    event->records()->select(2);
    return shown;
}

Shown chooser(Sample& sample)
{
    Shown shown = screen(sample.windows().apriEvento());
    sample.windows().apriEvento()->files->select(0);
    return shown;
}

Shown creation(Sample& sample)
{
    Shown shown = screen(sample.windows().creaEvento());
    sample.windows().creaEvento()->txtFile->setText(QStringLiteral("Gita a Firenze"));
    return shown;
}

Shown booking(Sample& sample)
{
    // The dialog gets the sample's own row model, not the event window's records, so it works on a
    // list apart from the one on show. Posto 12 is one of the seats eventRows leaves free.
    auto made = make<TfrmPrenota_Posto>(sample.windows().evento(), *sample.rows());
    made->txtNomePosto->setText(QStringLiteral("Posto 12"));
    made->txtPersona->setText(QStringLiteral("Conti Elena"));
    made->txtRecapito->setText(QStringLiteral("331 5556677"));
    return dialog(std::move(made));
}

Shown summary(Sample& sample)
{
    auto made = make<TfrmRiepilogo_Posti>(sample.windows().evento());
    // Set by hand, not counted. The figures match eventRows, with 8 seats booked out of 40 and 32
    // free, and have to be changed together with it.
    SeatSummary counts;
    counts.total = 40;
    counts.booked = 8;
    counts.free = 32;
    made->ShowCounts(counts);
    return dialog(std::move(made));
}

Shown count(Sample& sample)
{
    auto made = make<TfrmConta_Posti>(sample.windows().configuraPosti());
    // The length of seatList, to be kept in step with it.
    made->txtTotale->setText(QStringLiteral("60"));
    return dialog(std::move(made));
}

Shown rename(Sample& sample)
{
    auto made = make<TfrmModifica_Posto>(sample.windows().configuraPosti(), sample.rows());
    made->txtNomePosto->setText(QStringLiteral("Posto 5 (accanto al corridoio)"));
    return dialog(std::move(made));
}

Shown numbering(Sample& sample)
{
    auto made = make<TfrmNumera_Posti>(sample.windows().configuraPosti(), sample.rows());
    made->txtNomePosto->setText(QStringLiteral("60"));
    return dialog(std::move(made));
}

Shown seatToAdd(Sample& sample)
{
    auto made = make<TfrmAggiungi_Posto>(sample.windows().configuraPosti(), sample.rows());
    made->txtNomePosto->setText(QStringLiteral("Palco A1"));
    return dialog(std::move(made));
}

Shown eventSeatToAdd(Sample& sample)
{
    auto made = make<TfrmAggiungiPosto>(sample.windows().evento(), *sample.rows());
    // The next name after the 40 seats of the sample event.
    made->txtNomePosto->setText(QStringLiteral("Posto 41"));
    return dialog(std::move(made));
}

// A few days of saves of the sample event from two desks, ending with the
// event's rows as the sample writes them.
void writeSampleHistory(const QString& path)
{
    // A history already there is kept, so showing this window again with the same Sample does not
    // add the saves a second time.
    if (History::FolderReader(path, false).count() > 0)
        return;
    RowList rows;
    for (int seat = 1; seat <= 40; ++seat)
        rows.append(QStringLiteral("Posto %1").arg(seat));
    const History::Desk cassa{QStringLiteral("CASSA-1"), QStringLiteral("mario")};
    const History::Desk ingresso{QStringLiteral("INGRESSO"), QStringLiteral("laura")};
    // A fixed date at a fixed offset from UTC keeps the pictures independent of the clock and time
    // zone of the machine.
    const QDateTime start(QDate(2025, 3, 10), QTime(9, 12), Qt::OffsetFromUTC, 3600);
    struct Change {
        // Counted from start, not from the save before: 1508 is 25 hours and 8 minutes, so that
        // save falls on 11 March at 10:20.
        int minutes;
        const History::Desk* desk;
        std::vector<std::pair<int, QString>> rows; // seat (from 1), new row; empty: deleted
    };
    const auto book = [](int seat, const char* person, const char* phone) {
        return std::make_pair(seat,
                              Rows::MakeBookingRow(QStringLiteral("Posto %1").arg(seat),
                                                   QString::fromUtf8(person), QString::fromUtf8(phone)));
    };
    // What does not stay in the event file is undone along the way: seat 21 is booked, passed to
    // someone else and cleared, and seat 41 is added and deleted. The other bookings are those of
    // eventRows, so a change to one table needs the same change in the other.
    const Change changes[] = {
        {0, &cassa, {book(1, "Rossi Mario", "333 1234567")}},
        {28, &ingresso, {book(3, "Bianchi Laura", "347 7654321"), book(5, "Esposito Giuseppe", "")}},
        {113, &cassa, {book(21, "Greco Sara", "351 8889900")}},
        {1508, &ingresso, {book(21, "Moretti Carla", "")}},
        {1850, &cassa, {book(21, "", "")}},
        {2898,
         &cassa,
         {book(7, "Ferrari Anna", "320 1112233"), book(9, "Romano Paolo", "339 4445566"),
          book(11, "Colombo Giulia", "")}},
        {3058,
         &ingresso,
         {book(13, "Ricci Francesca", "328 9990001"), book(15, "Marino Luca", "349 2223344")}},
        {4303, &cassa, {{41, Rows::MakeSeatRow(QStringLiteral("Posto 41"))}}},
        {4318, &ingresso, {{41, QString()}}},
    };
    for (const Change& change : changes) {
        // The program's clock is set to the moment of this save before the log is made.
        Clock::Seam::Install(start.addSecs(qint64(change.minutes) * 60));
        RowList shown = rows;
        for (const auto& [seat, row] : change.rows) {
            // The order of the tests matters. With 40 rows, seat 41 lies past the end and is
            // appended; later, with 41 rows, the same seat with an empty row is removed. An empty
            // row for a seat past the end would be appended.
            if (seat > shown.count())
                shown.append(row);
            else if (row.isEmpty())
                shown.removeAt(seat - 1);
            else {
                shown.select(seat - 1);
                shown.replaceSelected(row);
            }
        }
        History::FolderLog log(path, *change.desk);
        // begin gets the rows before and after the save and the changes derived from the two. The
        // event file is not written here, since the Sample has already laid out its final state.
        const auto pending =
            log.begin(rows, shown, History::Derive(rows, shown, RowMerge::Identity::SeatField));
        log.landed(pending);
        // The next save starts from the rows this one left.
        rows = shown;
    }
    // Without this the time of the last save would stay in force for the windows shown afterwards.
    Clock::Seam::Uninstall();
}

// The window keeps the history it shows for as long as it is open.
class ReaderKeeper : public QObject {
public:
    // Takes over the reader. As a QObject the keeper can become a child of the window and be
    // deleted with it.
    explicit ReaderKeeper(std::unique_ptr<History::Reader> kept) : reader(std::move(kept)) {}
    std::unique_ptr<History::Reader> reader;
};

Shown history(Sample& sample)
{
    const QString path = sample.path(Event + QStringLiteral(".eve"));
    writeSampleHistory(path);
    auto* keeper = new ReaderKeeper(std::make_unique<History::FolderReader>(path, false));
    // The event window is not given its event here; the frmEvento entry, which stands earlier in
    // Entries, does that.
    TfrmEvento* event = sample.windows().evento();
    auto made =
        make<TfrmCronologia>(event, *keeper->reader, *event->records(), RowMerge::Identity::SeatField, Event);
    // The window needs the reader in its constructor, so the keeper can get its parent only now.
    // Children are deleted in the QObject destructor, after the window's own destructor has run,
    // so the reader is still there while the window goes.
    keeper->setParent(made.get());
    made->entries()->select(3);
    return dialog(std::move(made));
}

Shown help(Sample& sample)
{
    auto made = make<TfrmGuida>(sample.windows().avvio());
    made->lblTitolo->setText(HelpTopics::Title(HelpTopic::Panoramica));
    made->txtGuida->setPlainText(HelpTopics::Text(HelpTopic::Panoramica));
    return dialog(std::move(made));
}

} // namespace

Sample::Sample()
{
    const QString folder = m_folder.path() + QLatin1Char('/');
    // The folder is tested first and the chain stops at the first failure: without a temporary
    // folder its path would be empty and the files would go to the root folder. The constructor
    // carries on either way, so callers have to ask isValid().
    m_valid = m_folder.isValid() && write(folder + QStringLiteral("Elenco_Posti.lst"), seatList()) &&
              write(folder + Event + QStringLiteral(".eve"), eventRows()) &&
              write(folder + QStringLiteral("Gita al lago di Garda.eve"), {}) &&
              write(folder + QStringLiteral("Concerto di Natale.eve"), {});
    // The folder and the message seam are set before the window set is made, so the windows find
    // both in place from their construction on.
    Rows::SetProgramFolderForTesting(folder);
    Messages::Seam::install();
    m_owner = std::make_unique<QObject>();
    m_rows = new RowListModel(m_owner.get());
    m_windows = std::make_unique<WindowSet>(WindowSet::Opening::AllAtOnce);
}

Sample::~Sample()
{
    // The windows go first, while the sample folder and the message seam they were made with are
    // still in force.
    m_windows.reset();
    Messages::Seam::uninstall();
    Rows::SetProgramFolderForTesting(QString());
}

QString Sample::path(const QString& name) const
{
    return m_folder.path() + QLatin1Char('/') + name;
}

Shown::~Shown()
{
    if (window && !dialog)
        window->hide();
}

// Names have to differ, since MakePictures uses them as file names and a second picture of the
// same name would replace the first. The order is the one in which the windows are shown.
QList<Entry> Entries()
{
    // One line per window: its object name and how a person meets it.
    return {
        {QStringLiteral("frmPassword"), [](Sample& s) { return screen(s.windows().password()); }},
        {QStringLiteral("frmCambiaPassword"), [](Sample& s) { return screen(s.windows().cambiaPassword()); }},
        {QStringLiteral("frmAvvio"), [](Sample& s) { return screen(s.windows().avvio()); }},
        {QStringLiteral("frmInfo"), [](Sample& s) { return dialog(make<TfrmInfo>(s.windows().avvio())); }},
        {QStringLiteral("frmSplash"),
         [](Sample& s) { return dialog(make<TfrmSplash>(s.windows().avvio())); }},
        {QStringLiteral("frmGuida"), help},
        {QStringLiteral("frmConfigura_Posti"), seatScreen},
        {QStringLiteral("frmNumera_Posti"), numbering},
        {QStringLiteral("frmAggiungi_Posto"), seatToAdd},
        {QStringLiteral("frmModifica_Posto"), rename},
        {QStringLiteral("frmConta_Posti"), count},
        {QStringLiteral("frmCreaEvento"), creation},
        {QStringLiteral("frmApriEvento"), chooser},
        {QStringLiteral("frmEvento"), eventScreen},
        {QStringLiteral("frmAggiungiPosto"), eventSeatToAdd},
        {QStringLiteral("frmPrenota_Posto"), booking},
        {QStringLiteral("frmRiepilogo_Posti"), summary},
        {QStringLiteral("frmCronologia"), history},
    };
}

} // namespace WindowGallery
