/*
 * Lays out the help window on one panel of fixed size: a heading card, a read-only text and a row
 * of commands. The constructor builds the three parts first and then sets the tab order, which
 * needs their widgets to exist. The text area starts empty and the title holds a placeholder. On
 * showing, FormShow fixes the outer size around the window's present centre, and resizeEvent keeps
 * the panel in the middle of its room.
 */
#include "Guida.h"

#include "core/rows/Rows.h"
#include "info/LinkButton.h"
#include "kit/Picture.h"
#include "kit/PictureButton.h"
#include "kit/Shape.h"
#include "kit/VelmoraFont.h"

#include <QLabel>
#include <QPlainTextEdit>

TfrmGuida::TfrmGuida(QWidget* owner)
    : LinkWindow(owner, QStringLiteral(" Guida all'utilizzo del software"), DesignSize(), Qt::white,
                 QColor(0xFFBFD8EFu)),
      m_panel(new QWidget(this))
{
    setObjectName(QStringLiteral("frmGuida"));
    m_panel->resize(DesignSize());
    buildHeading();
    buildTopic();
    buildCommands();
    setTabOrder(txtGuida, imgPDF);
    setTabOrder(imgPDF, lnkWeb);
    setTabOrder(lnkWeb, btnChiudi);
}

void TfrmGuida::buildHeading()
{
    shpSfondo = new Shape(Qt::white, m_panel);
    shpSfondo->setObjectName(QStringLiteral("shpSfondo"));
    shpSfondo->setBorder(QColor(0xF5, 0xDE, 0xB3), 2);
    shpSfondo->setRadius(6);
    shpSfondo->setGeometry(20, 12, 630, 78);
    // The logo is a child of the card, so its coordinates count from the card's corner.
    imgLogo = new Picture(QStringLiteral(":/info/guida_logo.svg"), shpSfondo);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(0, 4, 630, 70);
}

void TfrmGuida::buildTopic()
{
    lblTitolo = new QLabel(QStringLiteral("Argomento della guida."), m_panel);
    lblTitolo->setObjectName(QStringLiteral("lblTitolo"));
    lblTitolo->setFont(VelmoraFont(QStringLiteral("Arial"), 16, true));
    lblTitolo->setStyleSheet(QStringLiteral("color: #DC143C;"));
    lblTitolo->setGeometry(22, 100, 625, 26);

    txtGuida = new QPlainTextEdit(m_panel);
    txtGuida->setObjectName(QStringLiteral("txtGuida"));
    txtGuida->setAccessibleName(QStringLiteral("Testo della guida"));
    txtGuida->setFont(VelmoraFont(QStringLiteral("Verdana"), 12, true));
    txtGuida->setReadOnly(true);
    // Read-only text still takes the focus, so the keys scroll it.
    txtGuida->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtGuida->setFocusPolicy(Qt::StrongFocus);
    txtGuida->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtGuida->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    txtGuida->setGeometry(22, 130, 625, 350);
}

void TfrmGuida::buildCommands()
{
    imgPDF =
        new PictureButton(QStringLiteral(":/info/pdf.svg"), QStringLiteral("Guida in formato PDF"), m_panel);
    imgPDF->setObjectName(QStringLiteral("imgPDF"));
    imgPDF->setGeometry(22, 504, 27, 27);
    addLink(m_panel, QStringLiteral("Visualizza guida in formato PDF"), imgPDF);
    // lnkWeb exists only once addLink has run, so it is placed after that call.
    lnkWeb->setGeometry(54, 501, 300, 32);
    addChiudi(m_panel, QRect(527, 500, 120, 36));
}

QString TfrmGuida::LinkCommand() const
{
    // The quotes keep a folder name with spaces in one piece. The file name is appended directly,
    // so the folder must end with a separator.
    return QStringLiteral("\"") + Rows::ProgramFolder() + QStringLiteral("Guida.pdf\"");
}

void TfrmGuida::FormShow()
{
    // Before the window manager frames the window its margins read as
    // nothing; the usual frame stands in for them then.
    QSize frame = frameGeometry().size() - size();
    if (frame.isEmpty())
        frame = OuterSize() - DesignSize();
    // Taken before the size changes, so that the window stays centred on the same point.
    const QPoint centre = frameGeometry().center();
    setFixedSize(OuterSize() - frame);
    move(centre - QRect(QPoint(), OuterSize()).center());
    txtGuida->setFocus();
}

void TfrmGuida::resizeEvent(QResizeEvent* event)
{
    LinkWindow::resizeEvent(event);
    // Centred in what holds it: the window, or the inside a small screen scrolls.
    const QSize room = m_panel->parentWidget()->size();
    // In a room of 800 by 600 the panel of 670 by 572 goes to 65, 14.
    m_panel->move((room.width() - m_panel->width()) / 2, (room.height() - m_panel->height()) / 2);
}
