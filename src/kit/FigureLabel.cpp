/*
 * Gives a label an accessible name made of its caption and its current figure. The name is put
 * together at each query through spokenText(), so a changed figure needs no extra call.
 */
#include "FigureLabel.h"

#include <QAccessibleWidget>

namespace {

class FigureAccessible : public QAccessibleWidget {
public:
    explicit FigureAccessible(FigureLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const FigureLabel*>(widget())->spokenText();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* MakeFigureAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("FigureLabel") && object && object->isWidgetType())
        return new FigureAccessible(static_cast<FigureLabel*>(object));
    // Null tells Qt that this factory does not serve the object, and it looks further.
    return nullptr;
}

} // namespace

FigureLabel::FigureLabel(const QString& caption, const QString& figure, QWidget* parent)
    : QLabel(figure, parent), m_caption(caption)
{
    // A static initialiser runs once, so further labels do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(MakeFigureAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

QString FigureLabel::spokenText() const
{
    return m_caption + QStringLiteral(": ") + text();
}
