/*
 * Lets the user match the sheet's columns to the import's fields and shows at once what that does.
 * The constructor builds the controls, sets them from the guessed columns and runs the first
 * replan(); later changes reach replan() through choiceChanged(), which works the plan out in
 * place, resets the table and rewrites the totals. m_filling holds that path shut while the column
 * lists are refilled. The sheet and the plan are the caller's, held by reference, and must outlive
 * the dialog.
 */
#include "Importa.h"

#include "core/exchange/ItalianNumber.h"
#include "core/exchange/SheetTable.h"
#include "exchange/ExchangeLook.h"
#include "exchange/ImportModel.h"
#include "kit/PictureButton.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QTableView>

namespace {

constexpr int ShownHeaderCharacters = 24;

// Spreadsheet letters for a column counted from 0. No letter stands for zero, so each round takes
// (n - 1) % 26 and carries (n - 1) / 26: column 25 gives n = 26, hence Z and a carry of 0; column
// 26 gives n = 27, hence A and a carry of 1, which puts another A in front: AA. A negative column
// gives an empty text.
QString columnLetters(int column)
{
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + char16_t((n - 1) % 26)));
    return letters;
}

QString plural(int count, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(ItalianNumber(count)).arg(count == 1 ? one : many);
}

} // namespace

TfrmImporta::TfrmImporta(QWidget* owner, const SheetTable& sheet, ImportPlan& plan, ImportPlan::Kind kind,
                         const QString& fileName, const QString& about)
    : DialogWindow(owner, QStringLiteral(" Importa da file"), QSize(900, 600)), m_sheet(sheet), m_plan(plan),
      m_kind(kind)
{
    setObjectName(QStringLiteral("frmImporta"));
    const bool bookings = kind == ImportPlan::Kind::Bookings;
    auto* heading =
        ExchangeLook::Heading(bookings ? QStringLiteral("Importa le prenotazioni da un foglio di calcolo")
                                       : QStringLiteral("Importa i posti da un foglio di calcolo"),
                              this);
    heading->setGeometry(20, 20, 860, 36);
    auto* panel = new Shape(Qt::white, this);
    panel->setRadius(6);
    panel->setGeometry(20, 64, 860, 470);
    // The three texts go into one arg() call, which replaces in a single pass, so a file name that
    // contains %2 is shown as it is.
    auto* file = ExchangeLook::Note(
        QStringLiteral("File: %1 \u2014 %2 \u2014 %3")
            .arg(fileName, about, plural(sheet.rowCount(), QStringLiteral("riga"), QStringLiteral("righe"))),
        this);
    file->setObjectName(QStringLiteral("lblFile"));
    file->setGeometry(36, 72, 828, 22);

    // The person and phone boxes are made for a seats import too, only hidden: fillColumnNames()
    // and the tab order below use all three without testing for null.
    cmbPosto =
        addColumnChoice(QStringLiteral("cmbPosto"), QStringLiteral("Colonna del posto"), false, 36, true);
    cmbPersona = addColumnChoice(QStringLiteral("cmbPersona"), QStringLiteral("Colonna della persona"), true,
                                 316, bookings);
    cmbTelefono = addColumnChoice(QStringLiteral("cmbTelefono"), QStringLiteral("Colonna del telefono"), true,
                                  596, bookings);

    chkIntestazione = new QCheckBox(QStringLiteral("La prima riga contiene i nomi delle colonne"), this);
    chkIntestazione->setObjectName(QStringLiteral("chkIntestazione"));
    chkIntestazione->setGeometry(36, 156, 420, 24);
    chkSostituisci = new QCheckBox(
        QStringLiteral(u"Sostituisci le prenotazioni dei posti già prenotati ad altre persone"), this);
    chkSostituisci->setObjectName(QStringLiteral("chkSostituisci"));
    chkSostituisci->setGeometry(36, 182, 600, 24);
    chkSostituisci->setVisible(bookings);
    for (QCheckBox* box : {chkIntestazione, chkSostituisci}) {
        box->setFont(VelmoraFont(QStringLiteral("Verdana"), 11));
        // The text's colour through the palette: a style sheet would leave
        // the box of an unchecked choice undrawn.
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, QColor(0x1F, 0x3A, 0x57));
        box->setPalette(palette);
    }

    m_model = new ImportModel(plan, sheet.rowCount(), bookings, this);
    tblAnteprima = new QTableView(this);
    tblAnteprima->setObjectName(QStringLiteral("tblAnteprima"));
    tblAnteprima->setAccessibleName(QStringLiteral("Anteprima dell'importazione, riga per riga"));
    tblAnteprima->setModel(m_model);
    tblAnteprima->setFont(VelmoraFont(QStringLiteral("Verdana"), 10));
    tblAnteprima->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblAnteprima->setSelectionMode(QAbstractItemView::SingleSelection);
    tblAnteprima->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblAnteprima->setWordWrap(false);
    // Tab leaves the table for the buttons; the arrows walk its rows.
    tblAnteprima->setTabKeyNavigation(false);
    tblAnteprima->verticalHeader()->hide();
    // Every row one line of one height, so a long sheet costs nothing to lay out.
    tblAnteprima->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tblAnteprima->verticalHeader()->setDefaultSectionSize(tblAnteprima->fontMetrics().height() + 6);
    tblAnteprima->horizontalHeader()->setStretchLastSection(true);
    tblAnteprima->setGeometry(36, 214, 828, 270);
    const int widths[] = {56, 190, 190, 150};
    // The last column gets no width here because it stretches over what is left: four widths are
    // set for bookings, two for seats.
    for (int column = 0; column < (bookings ? 4 : 2); ++column)
        tblAnteprima->setColumnWidth(column, bookings ? widths[column] : (column == 0 ? 56 : 330));

    lblRiepilogo = ExchangeLook::Note(QString(), this);
    lblRiepilogo->setObjectName(QStringLiteral("lblRiepilogo"));
    lblRiepilogo->setFont(VelmoraFont(QStringLiteral("Verdana"), 11, true));
    lblRiepilogo->setGeometry(36, 488, 828, 22);
    lblAvvisi = ExchangeLook::Note(QString(), this);
    lblAvvisi->setObjectName(QStringLiteral("lblAvvisi"));
    lblAvvisi->setGeometry(36, 508, 828, 22);
    QStringList notes;
    if (sheet.hasCutCells())
        notes << QStringLiteral("alcune celle sono molto lunghe e se ne mostra solo l'inizio");
    if (sheet.hasDroppedColumns())
        notes << QStringLiteral("le colonne oltre le prime 64 non sono state lette");
    lblAvvisi->setText(notes.isEmpty()
                           ? QString()
                           : QStringLiteral("Nota: ") + notes.join(QStringLiteral("; ")) + QLatin1Char('.'));

    btnAnnulla =
        ExchangeLook::DialogButton(QStringLiteral("btnAnnulla"), QStringLiteral("Annulla"), false, this);
    btnAnnulla->setGeometry(20, 552, 160, 30);
    btnApplica = ExchangeLook::DialogButton(QStringLiteral("btnApplica"), QStringLiteral("Applica e chiudi"),
                                            true, this);
    btnApplica->setGeometry(720, 552, 160, 30);
    connect(btnApplica, &QAbstractButton::clicked, this, &TfrmImporta::btnApplicaClick);
    connect(btnAnnulla, &QAbstractButton::clicked, this, &QDialog::reject);

    // The order matters: the header tick decides how the entries read, and the entries must exist
    // before one can be chosen, since an index set on an empty box is ignored. The boxes are
    // connected only further down, so none of this works out a plan.
    const ColumnChoice guess = ImportPlan::GuessColumns(sheet, kind);
    m_filling = true;
    chkIntestazione->setChecked(guess.header);
    fillColumnNames();
    // The seat box has no "Nessuna" entry, so its index is the column itself, and a guess below 0
    // falls back to the first column. The other two start with "Nessuna", hence the 1 added: -1
    // selects entry 0, and column 2 selects entry 3.
    cmbPosto->setCurrentIndex(std::max(guess.seat, 0));
    cmbPersona->setCurrentIndex(guess.person + 1);
    cmbTelefono->setCurrentIndex(guess.phone + 1);
    m_filling = false;
    for (QComboBox* box : {cmbPosto, cmbPersona, cmbTelefono})
        connect(box, &QComboBox::currentIndexChanged, this, &TfrmImporta::choiceChanged);
    // Refilling clears the three boxes and adds their entries again, and the index changes this
    // sends would start replan() over and over; with m_filling set they are dropped and a single
    // call follows.
    connect(chkIntestazione, &QCheckBox::toggled, this, [this] {
        m_filling = true;
        fillColumnNames();
        m_filling = false;
        choiceChanged();
    });
    connect(chkSostituisci, &QCheckBox::toggled, this, &TfrmImporta::choiceChanged);
    setTabOrder(cmbPosto, cmbPersona);
    setTabOrder(cmbPersona, cmbTelefono);
    setTabOrder(cmbTelefono, chkIntestazione);
    setTabOrder(chkIntestazione, chkSostituisci);
    setTabOrder(chkSostituisci, tblAnteprima);
    setTabOrder(tblAnteprima, btnApplica);
    setTabOrder(btnApplica, btnAnnulla);
    replan();
    cmbPosto->setFocus();
}

// The box comes back empty. The "optional" property later tells fillColumnNames() to put "Nessuna"
// first, and replan() relies on that entry when it takes 1 off the index.
QComboBox* TfrmImporta::addColumnChoice(const QString& name, const QString& caption, bool optional, int x,
                                        bool shown)
{
    auto* label = ExchangeLook::Caption(caption + QLatin1Char(':'), this);
    label->setGeometry(x, 100, 268, 22);
    label->setVisible(shown);
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    box->setAccessibleName(caption);
    box->setFont(VelmoraFont(QStringLiteral("Verdana"), 11));
    box->setGeometry(x, 124, 268, 26);
    box->setProperty("optional", optional);
    box->setVisible(shown);
    label->setBuddy(box);
    return box;
}

// "A: Posto" from the header row, or "A: Posto 1" from the first row.
void TfrmImporta::fillColumnNames()
{
    // At least one column is listed, even for a sheet with none, so the seat box has an entry to
    // select.
    const int columns = std::max(m_sheet.columnCount(), 1);
    for (QComboBox* box : {cmbPosto, cmbPersona, cmbTelefono}) {
        // clear() loses the selection, so the index is kept and set again; the entries keep their
        // order, so it still means the same column. On the first fill it is -1, and entry 0 is
        // chosen.
        const int chosen = box->currentIndex();
        box->clear();
        if (box->property("optional").toBool())
            box->addItem(QStringLiteral("Nessuna"));
        for (int column = 0; column < columns; ++column) {
            QString sample = m_sheet.cell(0, column).trimmed().toString();
            if (sample.size() > ShownHeaderCharacters)
                sample = sample.left(ShownHeaderCharacters - 1) + QChar(0x2026);
            // With the header ticked the first row names the column, "Colonna B: Persona"; without
            // it the same cell is only a sample, "Colonna B: es. Persona".
            const QString kind = chkIntestazione->isChecked() ? QString() : QStringLiteral("es. ");
            box->addItem(sample.isEmpty()
                             ? QStringLiteral("Colonna %1").arg(columnLetters(column))
                             : QStringLiteral("Colonna %1: %2%3").arg(columnLetters(column), kind, sample));
        }
        box->setCurrentIndex(std::max(chosen, 0));
    }
}

void TfrmImporta::choiceChanged()
{
    if (!m_filling)
        replan();
}

void TfrmImporta::replan()
{
    ColumnChoice columns;
    columns.seat = cmbPosto->currentIndex();
    // Entry 0 is "Nessuna" and becomes -1, no column; entry 3 is column 2. For a seats import the
    // hidden boxes are not consulted, whatever they hold.
    columns.person = m_kind == ImportPlan::Kind::Bookings ? cmbPersona->currentIndex() - 1 : -1;
    columns.phone = m_kind == ImportPlan::Kind::Bookings ? cmbTelefono->currentIndex() - 1 : -1;
    columns.header = chkIntestazione->isChecked();
    m_plan.plan(columns, chkSostituisci->isChecked());
    m_model->refresh();
    const ImportPlan::Counts c = m_plan.counts();
    QStringList parts;
    if (m_kind == ImportPlan::Kind::Bookings)
        parts << QStringLiteral("da prenotare: %1").arg(ItalianNumber(c.booked));
    parts << QStringLiteral("da aggiungere: %1").arg(ItalianNumber(c.added))
          << QStringLiteral("invariate: %1").arg(ItalianNumber(c.unchanged))
          << QStringLiteral("saltate: %1").arg(ItalianNumber(c.skipped))
          << QStringLiteral("rifiutate: %1").arg(ItalianNumber(c.refused));
    lblRiepilogo->setText(QStringLiteral("Righe ") + parts.join(QStringLiteral(" \u00B7 ")));
    btnApplica->setEnabled(m_plan.hasChanges());
}

// No replan() is needed first, because a change of a choice has already made one.
void TfrmImporta::btnApplicaClick()
{
    accept();
}
