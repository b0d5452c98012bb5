/*
 * Asks for the export options and reports them; no file is touched here. The constructor lays out
 * three exclusive groups of radio buttons and checks a default in each, so format(), rowChoice()
 * and encoding() have an answer from the start. The checked buttons are the only record of the
 * choices: the caller runs the dialog and, once it is accepted, reads the three answers. Choosing
 * CSV enables the encoding group through formatChanged.
 */
#include "Esporta.h"

#include "exchange/ExchangeLook.h"
#include "kit/PictureButton.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPalette>
#include <QRadioButton>

TfrmEsporta::TfrmEsporta(QWidget* owner, bool withRowChoice, bool unsaved)
    : DialogWindow(owner, QStringLiteral(" Esporta l'elenco"), QSize(600, 420))
{
    setObjectName(QStringLiteral("frmEsporta"));
    auto* heading = ExchangeLook::Heading(QStringLiteral("Esporta l'elenco in un foglio di calcolo"), this);
    heading->setGeometry(20, 20, 560, 36);
    auto* panel = new Shape(Qt::white, this);
    panel->setRadius(6);
    panel->setGeometry(20, 64, 560, 290);

    ExchangeLook::Caption(QStringLiteral("Formato del file"), this)->setGeometry(36, 74, 260, 24);
    optXlsx = addChoice(QStringLiteral("optXlsx"), QStringLiteral("Excel (.xlsx)"), {52, 102});
    optOds = addChoice(QStringLiteral("optOds"), QStringLiteral("LibreOffice (.ods)"), {52, 128});
    optCsv = addChoice(QStringLiteral("optCsv"), QStringLiteral("CSV per Excel (.csv)"), {52, 154});
    // The radio buttons all share the dialog as parent, and Qt would treat them as one exclusive
    // set. A QButtonGroup for each question lets one format, one row choice and one encoding be
    // checked at the same time. The dialog owns the groups.
    auto* formats = new QButtonGroup(this);
    for (QRadioButton* option : {optXlsx, optOds, optCsv})
        formats->addButton(option);
    optXlsx->setChecked(true);

    ExchangeLook::Caption(QStringLiteral("Righe da esportare"), this)->setGeometry(316, 74, 250, 24);
    optTutti = addChoice(QStringLiteral("optTutti"), QStringLiteral("Tutti i posti"), {332, 102});
    optPrenotati =
        addChoice(QStringLiteral("optPrenotati"), QStringLiteral("Solo i posti prenotati"), {332, 128});
    optLiberi = addChoice(QStringLiteral("optLiberi"), QStringLiteral("Solo i posti liberi"), {332, 154});
    auto* rows = new QButtonGroup(this);
    for (QRadioButton* option : {optTutti, optPrenotati, optLiberi}) {
        rows->addButton(option);
        // Hidden rather than left out: optTutti is still checked below, so rowChoice() returns All
        // when no choice is offered, and the pointers stay valid.
        option->setVisible(withRowChoice);
    }
    optTutti->setChecked(true);
    if (!withRowChoice)
        ExchangeLook::Note(QStringLiteral("Tutti i posti dell'elenco."), this)
            ->setGeometry(332, 100, 230, 48);

    ExchangeLook::Caption(QStringLiteral("Codifica del file CSV"), this)->setGeometry(36, 196, 300, 24);
    optWindows1252 = addChoice(QStringLiteral("optWindows1252"),
                               QStringLiteral("Windows-1252 (Excel in italiano)"), {52, 224});
    optUtf8 =
        addChoice(QStringLiteral("optUtf8"), QStringLiteral("UTF-8 con BOM (ogni carattere)"), {52, 250});
    auto* encodings = new QButtonGroup(this);
    for (QRadioButton* option : {optWindows1252, optUtf8})
        encodings->addButton(option);
    optWindows1252->setChecked(true);

    lblSchermo = ExchangeLook::Note(
        unsaved ? QStringLiteral(
                      "Si esporta l'elenco come appare sullo schermo, comprese le modifiche non ancora "
                      "salvate.")
                : QStringLiteral("Si esporta l'elenco come appare sullo schermo."),
        this);
    lblSchermo->setObjectName(QStringLiteral("lblSchermo"));
    lblSchermo->setGeometry(36, 290, 528, 54);

    btnAnnulla =
        ExchangeLook::DialogButton(QStringLiteral("btnAnnulla"), QStringLiteral("Annulla"), false, this);
    btnAnnulla->setGeometry(20, 372, 160, 30);
    btnEsporta =
        ExchangeLook::DialogButton(QStringLiteral("btnEsporta"), QStringLiteral("Esporta..."), true, this);
    btnEsporta->setGeometry(420, 372, 160, 30);
    connect(btnEsporta, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(btnAnnulla, &QAbstractButton::clicked, this, &QDialog::reject);
    // toggled fires when CSV is checked and also when another choice of its group unchecks it, so
    // one connection is enough. The direct call that follows sets the starting state, for which no
    // signal has come.
    connect(optCsv, &QAbstractButton::toggled, this, &TfrmEsporta::formatChanged);
    formatChanged();
    // The chain runs through the default choice of each group. Tab passes over hidden or disabled
    // widgets, so with Excel checked it goes from the rows straight to Esporta.
    setTabOrder(optXlsx, optTutti);
    setTabOrder(optTutti, optWindows1252);
    setTabOrder(optWindows1252, btnEsporta);
    setTabOrder(btnEsporta, btnAnnulla);
    optXlsx->setFocus();
}

// Options are 24 high and the constructor spaces them 26 apart (102, 128, 154), which leaves 2
// between them; a greater height here needs new places there.
QRadioButton* TfrmEsporta::addChoice(const QString& name, const QString& label, QPoint place)
{
    auto* option = new QRadioButton(label, this);
    option->setObjectName(name);
    option->setFont(VelmoraFont(QStringLiteral("Verdana"), 11));
    // The text's colour through the palette: a style sheet would leave the
    // indicator of an unchecked choice undrawn.
    QPalette palette = option->palette();
    // palette is a copy, so the colour takes effect only once setPalette hands it back.
    palette.setColor(QPalette::WindowText, QColor(0x1F, 0x3A, 0x57));
    option->setPalette(palette);
    option->move(place);
    option->resize(250, 24);
    return option;
}

// Disabling a button keeps its check mark: UTF-8 picked for CSV is still picked after a detour to
// Excel and back.
void TfrmEsporta::formatChanged()
{
    optWindows1252->setEnabled(optCsv->isChecked());
    optUtf8->setEnabled(optCsv->isChecked());
}

// Excel needs no test of its own: one button of the group is checked, so it is what remains.
TfrmEsporta::Format TfrmEsporta::format() const
{
    if (optOds->isChecked())
        return Format::Ods;
    if (optCsv->isChecked())
        return Format::Csv;
    return Format::Xlsx;
}

RowChoice TfrmEsporta::rowChoice() const
{
    if (optPrenotati->isChecked())
        return RowChoice::Booked;
    if (optLiberi->isChecked())
        return RowChoice::Free;
    return RowChoice::All;
}

// Answers for every format, since a disabled button keeps its check; the value matters only when
// format() is Csv.
Csv::Encoding TfrmEsporta::encoding() const
{
    return optUtf8->isChecked() ? Csv::Encoding::Utf8WithMark : Csv::Encoding::Windows1252;
}
