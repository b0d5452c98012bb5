/*
 * Shows a list's change history in a modal window, with a search, an undo and a print. m_entries,
 * the model behind lstVoci, reads the history through the reader; the search changes its filter, a
 * timer refreshes it while the window is open, and showCount() follows with the count and any
 * damage. An undo is worked out against the current rows, then handed to the caller's m_apply or,
 * without one, applied to m_rows. The reader and the rows are held by reference and must outlive
 * the window.
 */
#include "Cronologia.h"

#include "core/history/HistoryListModel.h"
#include "core/history/HistoryUndo.h"
#include "core/rows/RowListModel.h"
#include "core/store/ListStore.h"
#include "history/HistoryWords.h"
#include "kit/FieldStyle.h"
#include "kit/FigureLabel.h"
#include "kit/KeyFilter.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"
#include "kit/PictureButton.h"
#include "kit/RowListView.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"
#include "print/PrintHistory.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

namespace {

constexpr int TypingMilliseconds = 300;

QLabel* text(const QString& content, const QFont& font, const QString& colour, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return label;
}

PictureButton* button(const char* name, const QString& label, QWidget* parent)
{
    PictureButton::Face face;
    face.font = VelmoraFont(QStringLiteral("Tahoma"), 12, true);
    auto* made = new PictureButton(label, face, parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

// The singular text is used as given, with no number put in; any other count, 0 included, goes
// into the plural with Italian grouping, so 12345 with "%1 voci" gives "12.345 voci".
QString counted(qsizetype count, const QString& one, const QString& many)
{
    return count == 1 ? one : many.arg(QLocale(QLocale::Italian).toString(qlonglong(count)));
}

} // namespace

// The layout must come first, since connectCommands() and showCount() use its widgets without a
// test. The follow timer is set up here but starts only in FormShow().
TfrmCronologia::TfrmCronologia(QWidget* owner, History::Reader& reader, RowListModel& rows,
                               RowMerge::Identity identity, const QString& listName, ApplyUndo apply)
    : DialogWindow(owner, QStringLiteral(" Cronologia delle modifiche"), QSize(960, 602)), m_reader(reader),
      m_rows(rows), m_identity(identity), m_listName(listName), m_apply(std::move(apply)),
      m_entries(std::make_unique<HistoryListModel>(reader, HistoryWords::ListWords())),
      m_follow(new QTimer(this)), m_typing(new QTimer(this))
{
    setObjectName(QStringLiteral("frmCronologia"));
    buildLayout(listName);
    connectCommands();
    showCount();
}

// m_entries is a member, destroyed after this body but before the base class deletes the child
// widgets; left to that, lstVoci would for a while point to a model already gone. Deleting a child
// also takes it off its parent, so it is not deleted twice.
TfrmCronologia::~TfrmCronologia()
{
    // The view goes before the model it shows.
    delete lstVoci;
}

void TfrmCronologia::buildLayout(const QString& listName)
{
    auto* panel = new Shape(Qt::white, this);
    panel->setObjectName(QStringLiteral("shpPannello"));
    panel->setRadius(8);
    panel->setGeometry(16, 16, 928, 520);
    auto* title = text(QStringLiteral("Cronologia delle modifiche"),
                       VelmoraFont(QStringLiteral("Tahoma"), 20, true), QStringLiteral("#1F4E79"), this);
    title->setObjectName(QStringLiteral("lblTitolo"));
    title->setGeometry(32, 24, 620, 36);
    auto* name = text(listName, VelmoraFont(QStringLiteral("Tahoma"), 13), QStringLiteral("#3B5B7A"), this);
    name->setObjectName(QStringLiteral("lblElenco"));
    name->setGeometry(32, 60, 620, 24);

    auto* search = text(QStringLiteral("Cerca posto o persona:"), VelmoraFont(QStringLiteral("Tahoma"), 12),
                        QStringLiteral("#1F3A56"), this);
    search->setGeometry(32, 100, 190, 24);
    txtCerca = new QLineEdit(this);
    txtCerca->setObjectName(QStringLiteral("txtCerca"));
    txtCerca->setAccessibleName(QStringLiteral("Cerca per posto o persona"));
    txtCerca->setFont(VelmoraFont(QStringLiteral("Verdana"), 12, true));
    UseCachedFieldPanel(txtCerca);
    txtCerca->setGeometry(226, 96, 340, 32);
    search->setBuddy(txtCerca);
    btnCerca = button("btnCerca", QStringLiteral("Cerca"), this);
    btnCerca->setGeometry(574, 96, 110, 32);
    lblConteggio = new FigureLabel(QStringLiteral("Voci della cronologia"), QString(), this);
    lblConteggio->setObjectName(QStringLiteral("lblConteggio"));
    lblConteggio->setFont(VelmoraFont(QStringLiteral("Tahoma"), 12, true));
    lblConteggio->setStyleSheet(QStringLiteral("color: #1F3A56; background: transparent;"));
    lblConteggio->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblConteggio->setGeometry(692, 100, 236, 24);

    lstVoci = new RowListView(m_entries.get(), 10, this);
    lstVoci->setObjectName(QStringLiteral("lstVoci"));
    lstVoci->setAccessibleName(QStringLiteral("Modifiche dell'elenco, dalla pi\u00F9 recente"));
    lstVoci->setGeometry(32, 162, 896, 330);
    lstVoci->setItemWidth(1400);
    // The columns' names, in the list's own font, over its columns.
    auto* columns = new QLabel(HistoryWords::Heading(), this);
    columns->setObjectName(QStringLiteral("lblColonne"));
    columns->setFont(lstVoci->font());
    columns->setStyleSheet(QStringLiteral("color: #1F3A56; background: transparent; font-weight: bold;"));
    columns->setGeometry(32 + lstVoci->frameWidth() + 3, 140, 896, 20);

    lblStato = text(QString(), VelmoraFont(QStringLiteral("Tahoma"), 11), QStringLiteral("#24415E"), this);
    lblStato->setObjectName(QStringLiteral("lblStato"));
    lblStato->setWordWrap(true);
    lblStato->setGeometry(32, 496, 896, 36);

    btnAnnullaModifica = button("btnAnnullaModifica", QStringLiteral("Annulla questa modifica"), this);
    btnAnnullaModifica->setGeometry(32, 552, 250, 34);
    btnStampa = button("btnStampa", QStringLiteral("Stampa"), this);
    btnStampa->setGeometry(588, 552, 160, 34);
    btnChiudi = button("btnChiudi", QStringLiteral("Chiudi"), this);
    btnChiudi->setGeometry(768, 552, 160, 34);
    setTabOrder(txtCerca, btnCerca);
    setTabOrder(btnCerca, lstVoci);
    setTabOrder(lstVoci, btnAnnullaModifica);
    setTabOrder(btnAnnullaModifica, btnStampa);
    setTabOrder(btnStampa, btnChiudi);
}

void TfrmCronologia::connectCommands()
{
    connect(btnCerca, &QAbstractButton::clicked, this, &TfrmCronologia::btnCercaClick);
    connect(btnAnnullaModifica, &QAbstractButton::clicked, this, &TfrmCronologia::btnAnnullaModificaClick);
    connect(btnStampa, &QAbstractButton::clicked, this, &TfrmCronologia::btnStampaClick);
    connect(btnChiudi, &QAbstractButton::clicked, this, &QDialog::accept);
    // A look runs once typing pauses, or at once on Enter, which then
    // moves to the list.
    m_typing->setSingleShot(true);
    m_typing->setInterval(TypingMilliseconds);
    // start() restarts a running timer, so keys at 0, 200 and 400 ms give one search at 700 ms.
    // textEdited is sent for the user's typing and not for setText().
    connect(txtCerca, &QLineEdit::textEdited, m_typing, qOverload<>(&QTimer::start));
    connect(m_typing, &QTimer::timeout, this, &TfrmCronologia::btnCercaClick);
    KeyFilter::install(txtCerca, [this](QKeyEvent* event) {
        if (!IsEnterKey(event))
            return false;
        // The search comes before the focus moves, so the keyboard reaches a list already
        // filtered; it also stops the pending timer.
        btnCercaClick();
        MoveFocusByKeyboard(lstVoci);
        return true;
    });
    m_follow->setInterval(FollowMilliseconds);
    connect(m_follow, &QTimer::timeout, this, &TfrmCronologia::refreshNow);
    connect(m_entries.get(), &QAbstractItemModel::modelReset, this, &TfrmCronologia::showCount);
    connect(m_entries.get(), &QAbstractItemModel::rowsInserted, this, &TfrmCronologia::showCount);
}

void TfrmCronologia::FormShow()
{
    m_follow->start();
    txtCerca->setFocus(Qt::OtherFocusReason);
}

// Runs every FollowMilliseconds. showCount() is called in any case, because the damage it reports
// comes from the reader and may change with no row added and no reset.
void TfrmCronologia::refreshNow()
{
    m_entries->refresh();
    showCount();
}

void TfrmCronologia::showCount()
{
    const qsizetype shown = m_entries->count();
    lblConteggio->setText(
        m_entries->filtered()
            ? counted(shown, QStringLiteral("1 voce trovata"), QStringLiteral("%1 voci trovate"))
            : counted(shown, QStringLiteral("1 voce"), QStringLiteral("%1 voci")));
    // The gravest trouble wins: a failure to read hides the damaged parts, and those hide the
    // missing seal. With nothing to report the label is left as it is, so the message of an undo
    // stays through the refreshes that follow.
    const History::Damage damage = m_reader.damage();
    if (!damage.failure.isEmpty())
        lblStato->setText(
            QStringLiteral("Attenzione: la cronologia non si pu\u00F2 leggere: %1.").arg(damage.failure));
    else if (damage.stretches > 0 || damage.entriesMissing > 0)
        lblStato->setText(
            QStringLiteral("Attenzione: una parte della cronologia \u00E8 danneggiata e non \u00E8 "
                           "mostrata; le altre voci sono tutte in elenco."));
    else if (damage.unsealed)
        lblStato->setText(
            QStringLiteral("La cronologia \u00E8 stata ricostruita dall'elenco come \u00E8 ora: il "
                           "file che la lega ai salvataggi manca o \u00E8 danneggiato."));
}

// Serves the button, Enter and the typing timer alike. Stopping the timer keeps a search asked for
// by hand from being repeated a moment later.
void TfrmCronologia::btnCercaClick()
{
    m_typing->stop();
    m_entries->setFilter(txtCerca->text());
    showCount();
}

// No selection, an unreadable entry and nothing to undo end here with a message of their own. The
// user is asked to confirm only when changedSince() holds, and a refusal ends without a word.
void TfrmCronologia::btnAnnullaModificaClick()
{
    const int row = m_entries->selectedIndex();
    if (row < 0) {
        ShowWarning(QStringLiteral("Attenzione: selezionare dall'elenco la modifica da annullare prima di "
                                   "premere il pulsante."));
        return;
    }
    // From here on item is used and not the row number: the follow timer may put new entries into
    // the list while a question is open, and the same row could then be another entry.
    const std::optional<History::Item> item = m_entries->itemAt(row);
    if (!item) {
        ShowWarning(
            QStringLiteral("Attenzione: la modifica selezionata non si pu\u00F2 leggere dalla cronologia."));
        return;
    }
    const History::Undo asked(item->entry, m_rows.list(), m_identity);
    if (!asked.possible()) {
        ShowInformation(HistoryWords::NothingToUndo(asked));
        return;
    }
    if (asked.changedSince() && !AskConfirmation(HistoryWords::UndoQuestion(asked)))
        return;
    // While the question was open another desk's save may have come in:
    // the undo is made on the rows as they are now.
    const History::Undo undo(item->entry, m_rows.list(), m_identity);
    // The first possible() was answered for the rows before the question, so it is asked again: a
    // change made meanwhile can leave nothing to undo.
    if (!undo.possible()) {
        ShowInformation(HistoryWords::NothingToUndo(undo));
        return;
    }
    // A caller that passed a function makes the change itself; without one the undo goes straight
    // into the shared rows.
    if (m_apply)
        m_apply(undo);
    else
        undo.applyTo(m_rows);
    lblStato->setText(QStringLiteral("Modifica annullata sullo schermo: sar\u00E0 salvata, e scritta nella "
                                     "cronologia, con \u00ABSalva e chiudi\u00BB."));
}

void TfrmCronologia::btnStampaClick()
{
    if (m_entries->count() == 0) {
        ShowWarning(QStringLiteral("Attenzione: la cronologia non contiene nessuna voce."));
        return;
    }
    // The list's rows are not the reader's indexes, so with a filter on, the rows shown are
    // translated by readerIndex(). Without one the vector stays empty and PrintLines() gets a null
    // pointer in its place.
    std::vector<qsizetype> indexes;
    if (m_entries->filtered())
        for (int row = 0; row < m_entries->count(); ++row)
            indexes.push_back(m_entries->readerIndex(row));
    PrintHistory(this, m_listName,
                 HistoryWords::PrintLines(m_reader, m_entries->filtered() ? &indexes : nullptr));
}

namespace Cronologia {

void Show(QWidget* owner, const ListRef& list, const QString& listName, RowListModel& rows,
          TfrmCronologia::ApplyUndo apply)
{
    // No window opens when the store gives no history for the list. reader is declared before
    // window and so destroyed after it, which the window needs because it and its model refer to
    // the reader to the end.
    std::unique_ptr<History::Reader> reader = ListStore::Installed().history(list);
    if (!reader)
        return;
    TfrmCronologia window(owner, *reader, rows, list.identity(), listName, std::move(apply));
    Modal::Exec(window);
}

} // namespace Cronologia
