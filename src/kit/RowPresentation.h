#pragma once

#include <QListView>

class RowListModel;

/// Font of the given family at a size in device-independent pixels, the unit
/// every size of the screens is designed in.
QFont VelmoraFont(const QString& family, int pixelSize, bool bold = false);

/// Applies the row presentation: Courier New at fontSize, opaque black,
/// none of the theme's text settings. Every row of the view looks alike,
/// whether loaded, appended or written in place.
void StyleRowItem(QListView* view, int fontSize);

/// A list of rows over a RowListModel: uniform item sizes (fast with a
/// million rows) and a selection that follows the model both ways, whether
/// the user clicks, uses the keyboard, or a program step selects a row.
class RowListView : public QListView {
    Q_OBJECT
public:
    RowListView(RowListModel* model, int fontSize, QWidget* parent = nullptr);

    RowListModel* rowModel() const { return m_model; }
    /// Item width in device-independent pixels (0: the list's own width);
    /// shows the scroll bars.
    void setItemWidth(int width);
    int itemWidth() const;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void followModel(int position);
    void followView();

    RowListModel* m_model;
    bool m_syncing = false;
};
