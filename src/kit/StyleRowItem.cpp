#include "StyleRowItem.h"

#include "kit/VelmoraFont.h"

#include <QListView>
#include <QPalette>

void StyleRowItem(QListView* view, int fontSize)
{
    QFont font = VelmoraFont(QStringLiteral("Courier New"), fontSize);
    font.setFixedPitch(true);
    view->setFont(font);
    QPalette palette = view->palette();
    // A selected row keeps its black text too; the selection is a light
    // blue so black stays readable whatever the theme's own highlight.
    palette.setColor(QPalette::Text, QColor(0xFF000000u));
    palette.setColor(QPalette::HighlightedText, QColor(0xFF000000u));
    palette.setColor(QPalette::Highlight, QColor(0xFF9CC8F0u));
    palette.setColor(QPalette::Base, Qt::white);
    view->setPalette(palette);
}
