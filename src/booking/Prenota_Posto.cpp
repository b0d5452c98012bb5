/*
 * Edits one seat row of a list that belongs to the caller. The caller selects the row and fills
 * the three fields before running the dialog; Apply builds a new row from them, puts it in place
 * of the selected one and only then accepts, while Cancel leaves the list alone. The list is held
 * by reference and must outlive the dialog. The dialog may be shown many times, so its captions
 * and strips keep their drawings between openings.
 */
#include "Prenota_Posto.h"

#include "booking/BookingLook.h"
#include "booking/CaptionStrip.h"

#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "kit/KeptDrawing.h"
#include "kit/MessageBox.h"
#include "kit/Picture.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QPalette>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A field's caption, which never changes: laid out and drawn once, where a
// plain label does both at every paint, and the dialog opens at every
// booking.
class FieldCaption : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Text and enabled state are compared at paint time because changeEvent below does not
        // deal with them. On the first paint the remembered text is still empty, so a real caption
        // counts as changed.
        if (m_drawnText != text() || m_drawnEnabled != isEnabled()) {
            m_drawn = QPixmap();
            m_drawnText = text();
            m_drawnEnabled = isEnabled();
        }
        PaintKept(this, m_drawn, [this](QPainter& painter) {
            painter.setFont(font());
            // visualAlignment mirrors left and right for right-to-left layouts, which drawItemText
            // does not do by itself.
            style()->drawItemText(&painter, contentsRect(),
                                  int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                                  isEnabled(), text(), foregroundRole());
        });
    }

    void changeEvent(QEvent* event) override
    {
        // These changes alter the look without altering the text, so the comparison in paintEvent
        // would miss them and the old drawing would stay.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
            event->type() == QEvent::StyleChange)
            m_drawn = QPixmap();
        QLabel::changeEvent(event);
    }

private:
    QPixmap m_drawn;
    QString m_drawnText;
    bool m_drawnEnabled = true;
};

} // namespace

TfrmPrenota_Posto::TfrmPrenota_Posto(QWidget* owner, RowListModel& list)
    : DialogWindow(owner, QStringLiteral(" Prenota posto / Disdici prenotazione"), QSize(710, 339)),
      m_list(list)
{
    setObjectName(QStringLiteral("frmPrenota_Posto"));
    auto* icoIstruzioni = BookingLook::InstructionStrip(
        QStringLiteral("Per prenotare un posto, compilare i campi e premere Applica e chiudi."), this);
    icoIstruzioni->setObjectName(QStringLiteral("icoIstruzioni"));
    icoIstruzioni->setGeometry(20, 14, 670, 30);
    buildFields();
    auto* image1 = BookingLook::InstructionStrip(
        QStringLiteral(
            "Per disdire una prenotazione, non compilare il campo riservato alla persona assegnataria."),
        this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setFont(VelmoraFont(QStringLiteral("Verdana"), 12, true));
    image1->setGeometry(20, 256, 670, 28);
    // Drawn once with the gradient: the dialog is drawn whole at every
    // booking.
    for (QWidget* still : std::initializer_list<QWidget*>{icoIstruzioni, image1})
        Backdrop::Join(still);

    btnAnnulla = BookingLook::DialogButton(QStringLiteral("btnAnnulla"), QStringLiteral("Annulla"), this);
    btnAnnulla->setGeometry(20, 294, 160, 32);
    btnApplica =
        BookingLook::DialogButton(QStringLiteral("btnApplica"), QStringLiteral("Applica e chiudi"), this);
    btnApplica->setGeometry(530, 294, 160, 32);
    // Cancel is created before Apply and would come first in Qt's default order; these calls take
    // Tab from the phone field to Apply and then to Cancel.
    setTabOrder(txtRecapito, btnApplica);
    setTabOrder(btnApplica, btnAnnulla);

    // Enter walks from seat to person to phone and then to the Apply button. In the last field it
    // moves the focus and does not yet apply the booking.
    BookingLook::MoveFocusOnEnter(txtNomePosto, txtPersona);
    BookingLook::MoveFocusOnEnter(txtPersona, txtRecapito);
    BookingLook::MoveFocusOnEnter(txtRecapito, btnApplica);
    connect(btnApplica, &QPushButton::clicked, this, &TfrmPrenota_Posto::btnApplicaClick);
    connect(btnAnnulla, &QPushButton::clicked, this, &TfrmPrenota_Posto::btnAnnullaClick);
}

// The panel is made first so that captions and fields, which are children of the dialog and not of
// the panel, lie above it. Their positions therefore count from the dialog's corner, while the
// picture's count from the panel's: 18, 26 there is 38, 78 in the dialog.
void TfrmPrenota_Posto::buildFields()
{
    auto* panel = new Shape(BookingLook::FieldPanel, this);
    panel->setObjectName(QStringLiteral("panCampi"));
    panel->setRadius(6);
    panel->setKeptDrawn(true);
    panel->setGeometry(20, 52, 670, 196);
    Backdrop::Join(panel);
    auto* icoAssegnatario = new Picture(QStringLiteral(":/booking/assegnatario.svg"), panel);
    icoAssegnatario->setObjectName(QStringLiteral("icoAssegnatario"));
    icoAssegnatario->setGeometry(18, 26, 120, 144);
    Backdrop::Join(icoAssegnatario);
    // The length limits come from Rows, which also splits and builds the rows.
    txtNomePosto = addField(0, QStringLiteral("Numero o nome posto:"), QStringLiteral("txtNomePosto"),
                            QStringLiteral("Numero o nome posto"), Rows::SeatWidth);
    txtPersona = addField(1, QStringLiteral("Persona assegnataria:"), QStringLiteral("txtPersona"),
                          QStringLiteral("Persona assegnataria"), Rows::PersonWidth);
    txtRecapito = addField(2, QStringLiteral("Recapito telefonico:"), QStringLiteral("txtRecapito"),
                           QStringLiteral("Recapito telefonico"), Rows::PhoneWidth);
}

QLineEdit* TfrmPrenota_Posto::addField(int index, const QString& caption, const QString& name,
                                       const QString& accessible, int maxLength)
{
    // Each caption and field pair takes 62 pixels. Index 2 starts at 184, so its field runs from
    // 206 to 238 and ends 10 above the lower edge of the panel at 248.
    const int top = 60 + index * 62;
    auto* label = new FieldCaption(caption, this);
    // Index 0 gives lblCampo01; the fixed zero suits numbers of one digit.
    label->setObjectName(QStringLiteral("lblCampo0%1").arg(index + 1));
    label->setFont(VelmoraFont(QStringLiteral("Verdana"), 12));
    // The ink through the palette: a style sheet would have every opening of
    // the dialog draw its captions the slow way.
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, QColor(0xFFDC143Cu));
    label->setPalette(ink);
    label->setGeometry(180, top, 480, 20);
    QLineEdit* field = BookingLook::Field(name, accessible, maxLength, this);
    field->setGeometry(180, top + 22, 490, 32);
    label->setBuddy(field);
    Backdrop::Join(label);
    return field;
}

void TfrmPrenota_Posto::FormShow()
{
    // The seat is already filled in, so typing starts at the person. A kept dialog would otherwise
    // open with the focus where the last booking left it.
    txtPersona->setFocus();
}

void TfrmPrenota_Posto::btnApplicaClick()
{
    const QString seat = Rows::Trim(txtNomePosto->text());
    // A blank seat is refused and the dialog stays open. A blank person is let through, since that
    // is how a booking is cancelled.
    if (Rows::IsBlankSeat(seat)) {
        ShowWarning(QStringLiteral("Attenzione: non è stato indicato il numero o nome del posto."));
        txtNomePosto->setFocus();
        return;
    }
    // Without a selection there is no row to replace, so nothing is written and the dialog stays
    // open.
    if (!m_list.hasSelection())
        return;
    // The control-character rule is for what the operator types: a seat name
    // left as it was keeps its own bytes, so the booking stays on that seat.
    const QString shown = m_list.at(m_list.selectedIndex());
    const QString person = Rows::Trim(txtPersona->text());
    // If the row holds seat A12 and the field still says A12, the new row is built on the old one;
    // if the field says A13, it is built from the typed name.
    const QString row = seat == Rows::SplitBookingRow(shown).seat
                            ? Rows::MakeBookingRowOnSeatOf(shown, person, txtRecapito->text())
                            : Rows::MakeBookingRow(seat, person, txtRecapito->text());
    // The dialog closes as accepted only when the list has taken the row.
    if (!m_list.replaceSelected(row))
        return;
    accept();
}

void TfrmPrenota_Posto::btnAnnullaClick()
{
    reject();
}
