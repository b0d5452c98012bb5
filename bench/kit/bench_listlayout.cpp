// What a list view itself costs for a million rows: the time from the model
// reset until the view has laid out and painted, the time to bring the last
// row into view, and the memory the view adds. The model is trivial (every
// row the same short text), so only the view is measured.
//   QT_QPA_PLATFORM=offscreen bench_listlayout            every view, one process each
//   QT_QPA_PLATFORM=offscreen bench_listlayout NAME [ROWS] one view
#include "common/RawFile.h"
#include "core/rows/RowListModel.h"
#include "kit/RowListView.h"
#include "kit/StyleRowItem.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QListView>
#include <QPixmap>
#include <QProcess>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>

namespace {

// Holds only a row count and makes the text on request, so the model's own memory stays the same
// for a thousand rows or a million, and the growth measured is the view's.
class FixedRows : public QAbstractListModel {
public:
    // Changed through resize() so that attached views hear of it; set directly, they would keep
    // the layout of the old count.
    int count = 0;

    void resize(int rows)
    {
        // The count changes between the two calls, because a view may ask rowCount() as soon as
        // the reset ends and must then get the new number.
        beginResetModel();
        count = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A valid parent is itself a row, and rows have no children; only the root holds the list,
        // which keeps the tree view flat.
        return parent.isValid() ? 0 : count;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Other roles (font, size hint, colours) get an empty value, so the delegate falls back on
        // the view's own settings and the model adds no styling cost.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return QVariant();
        return QStringLiteral("Fila 12 posto 34");
    }
};

// The settings the kit's row list has, on a plain QListView.
void rowListSettings(QListView* view)
{
    // A view does not take ownership of its delegate, so the view is also made its parent and
    // deletes it.
    view->setItemDelegate(new QStyledItemDelegate(view));
    // Lets the view use one measured size for all rows instead of asking the delegate for a size
    // hint a million times.
    view->setUniformItemSizes(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTextElideMode(Qt::ElideNone);
    view->setWordWrap(false);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    StyleRowItem(view, 12);
}

// Font height plus 2 pixels: a font 15 pixels high gives rows of 17. It reads the font the view
// has at the moment of the call, so call it after the font is set.
int rowHeight(QWidget* view)
{
    return QFontMetrics(view->font()).height() + 2;
}

// One view to measure. The name is what the command line and the child processes select it by; the
// other text is only for the legend main() prints.
struct Variant {
    const char* name;
    const char* what;
    // Builds the view without a parent, attaches the model last, when the settings are in place,
    // and leaves the view to the caller to delete.
    std::function<QAbstractItemView*(QAbstractItemModel*)> make;
};

// Making the list builds no view; that happens when make is called. Names must differ, as runOne()
// stops at the first match, and "rowlistview" must not be used here, since runOne() handles it
// before it looks at this list.
QList<Variant> variants()
{
    QList<Variant> list;
    list.append({"listview", "QListView set up as the row list was: per item, no grid",
                 [](QAbstractItemModel* model) {
                     auto* view = new QListView;
                     rowListSettings(view);
                     view->setModel(model);
                     return view;
                 }});
    list.append(
        {"listview_perpixel", "the same, scrolling per pixel (no grid)", [](QAbstractItemModel* model) {
             auto* view = new QListView;
             rowListSettings(view);
             view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
             view->setModel(model);
             return view;
         }});
    list.append({"listview_grid", "the same, per pixel, with a fixed grid size (the row list now)",
                 [](QAbstractItemModel* model) {
                     auto* view = new QListView;
                     rowListSettings(view);
                     view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
                     // The width is the one measure() gives the view, and the height comes from
                     // the font, so this line has to follow rowListSettings().
                     view->setGridSize(QSize(900, rowHeight(view)));
                     view->setModel(model);
                     return view;
                 }});
    list.append({"listview_batched", "per pixel, no grid, laid out in batches of 1000",
                 [](QAbstractItemModel* model) {
                     auto* view = new QListView;
                     rowListSettings(view);
                     view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
                     // The view lays out 1000 rows, returns to the event loop and goes on, so a
                     // million rows take 1000 batches. Its first paint can come long before the
                     // layout is done, which is why measure() reports the two times apart.
                     view->setLayoutMode(QListView::Batched);
                     view->setBatchSize(1000);
                     view->setModel(model);
                     return view;
                 }});
    list.append({"listview_wrapping", "icon flow LeftToRight, wrapping (not a list any more)",
                 [](QAbstractItemModel* model) {
                     auto* view = new QListView;
                     rowListSettings(view);
                     view->setFlow(QListView::LeftToRight);
                     view->setWrapping(true);
                     view->setModel(model);
                     return view;
                 }});
    list.append({"tableview", "QTableView, fixed row height, headers hidden", [](QAbstractItemModel* model) {
                     auto* view = new QTableView;
                     // The settings are repeated here because rowListSettings() takes a QListView.
                     view->setItemDelegate(new QStyledItemDelegate(view));
                     view->setSelectionMode(QAbstractItemView::SingleSelection);
                     view->setSelectionBehavior(QAbstractItemView::SelectRows);
                     view->setEditTriggers(QAbstractItemView::NoEditTriggers);
                     view->setTextElideMode(Qt::ElideNone);
                     view->setWordWrap(false);
                     view->setShowGrid(false);
                     view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
                     view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
                     view->horizontalHeader()->hide();
                     view->verticalHeader()->hide();
                     // The model has a single column, so stretching the last section makes it fill
                     // the width.
                     view->horizontalHeader()->setStretchLastSection(true);
                     // Set before rowHeight() reads the font further down.
                     view->setFont(QFont(QStringLiteral("Courier New")));
                     // Fixed sections keep the default size, so the header need not look at the
                     // contents of the rows.
                     view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
                     // The style's own minimum could be taller than a line of text, so it is
                     // lowered before the row height is set.
                     view->verticalHeader()->setMinimumSectionSize(1);
                     view->verticalHeader()->setDefaultSectionSize(rowHeight(view));
                     view->setModel(model);
                     return view;
                 }});
    list.append(
        {"treeview", "QTreeView, uniform row heights, flat, header hidden", [](QAbstractItemModel* model) {
             auto* view = new QTreeView;
             // The tree can then work out positions from one row's height rather than ask for the
             // height of each row.
             view->setUniformRowHeights(true);
             view->setRootIsDecorated(false);
             view->setItemsExpandable(false);
             view->setHeaderHidden(true);
             view->setSelectionMode(QAbstractItemView::SingleSelection);
             view->setEditTriggers(QAbstractItemView::NoEditTriggers);
             view->setTextElideMode(Qt::ElideNone);
             view->setWordWrap(false);
             view->setModel(model);
             return view;
         }});
    return list;
}

// The times start at 1e9 so that the first measured round replaces them through std::min. Both
// memory figures are growth over the resident size read just before the reset: the peak during the
// layout, and what is still held after it.
struct Figures {
    double showMs = 1e9;
    double laidOutMs = 1e9;
    double lastRowMs = 1e9;
    double peakMb = 0;
    double keptMb = 0;
};

// Times are the best of three rounds, memory the first measured round's,
// after a small warm-up round has made whatever a first paint makes.
Figures measure(QAbstractItemView* view, QAbstractItemModel* model, const std::function<void(int)>& resize,
                const std::function<void(int)>& select, int rows)
{
    view->resize(900, 500);
    view->show();
    QCoreApplication::processEvents();
    Figures figures;
    // Round -1 is the warm-up with 1000 rows, whose figures are dropped; rounds 0 to 2 use the
    // full count.
    for (int round = -1; round < 3; ++round) {
        const int count = round < 0 ? 1000 : rows;
        // Each round starts from an empty list that has been laid out and painted, so the timed
        // part always goes from nothing to the full count.
        resize(0);
        QCoreApplication::processEvents();
        (void)view->grab();
        // Resets the peak right before the starting size is read, so that VmHWM covers only what
        // follows.
        RawFile::ResetPeak();
        const qint64 before = RawFile::StatusKilobytes("VmRSS");
        QElapsedTimer timer;
        timer.start();
        resize(count);
        // Lets layout work the view has put off to the event loop run; grab() then paints at once,
        // without waiting for a paint event.
        QCoreApplication::processEvents();
        (void)view->grab();
        const double shown = timer.nsecsElapsed() / 1e6;
        // A view that lays out in batches goes on after the first paint.
        const QModelIndex last = model->index(count - 1, 0);
        // A row not yet laid out has no valid rectangle. The count must be at least 1: an index
        // outside the model never gets one, and the loop would not end.
        while (!view->visualRect(last).isValid())
            QCoreApplication::processEvents();
        const double laidOut = timer.nsecsElapsed() / 1e6;
        // Only the first full round counts, since later ones can reuse memory this one left with
        // the process. The readings are in kilobytes, hence the division by 1024.
        if (round == 0) {
            figures.peakMb = (RawFile::StatusKilobytes("VmHWM") - before) / 1024.0;
            figures.keptMb = (RawFile::StatusKilobytes("VmRSS") - before) / 1024.0;
        }
        // A program step selecting a row far down, as after a search.
        timer.restart();
        select(count - 1);
        QCoreApplication::processEvents();
        (void)view->grab();
        const double lastRow = timer.nsecsElapsed() / 1e6;
        // The view is 500 pixels high, so a long list must have scrolled to show its last row; a
        // value of 0 means the time above measured no scrolling. The message goes to stderr to
        // keep it out of the table.
        if (view->verticalScrollBar()->value() == 0)
            std::fprintf(stderr, "the last row was not brought into view\n");
        if (round >= 0) {
            figures.showMs = std::min(figures.showMs, shown);
            figures.laidOutMs = std::min(figures.laidOutMs, laidOut);
            figures.lastRowMs = std::min(figures.lastRowMs, lastRow);
        }
    }
    return figures;
}

// The bytes a row come from the peak, not from what is kept: a peak of 40 MB over 1,000,000 rows
// gives 41.9.
void print(const char* name, int rows, const Figures& f)
{
    std::printf("%-18s %8d rows  shown %7.1f ms  laid out %7.1f ms  last row %6.1f ms  peak +%6.1f MB  "
                "kept +%6.1f MB  (%.1f bytes a row)\n",
                name, rows, f.showMs, f.laidOutMs, f.lastRowMs, f.peakMb, f.keptMb,
                f.peakMb * 1048576.0 / rows);
    std::fflush(stdout);
}

// Measures one view and returns the process's exit code: 0 once its line is printed, 1 for an
// unknown name.
int runOne(const QString& name, int rows)
{
    if (name == QLatin1String("rowlistview")) {
        // The kit's own view on its own model; the rows exist before the
        // clock starts (a row list of each size the rounds show, whose copy
        // costs a pointer), so only the reset and what the view makes of it
        // count, as with the other views' trivial model.
        RowListModel model;
        // Declared after the model, so the view is destroyed first and never outlives the model it
        // reads.
        RowListView view(&model, 12);
        view.setItemWidth(900);
        std::map<int, RowList> lists;
        // These are the three counts measure() asks for: 0 to empty the list, 1000 to warm up, and
        // the full count. Any other would make lists.at() throw. When rows is itself 1000, the
        // second emplace changes nothing.
        for (const int count : {0, 1000, rows})
            lists.emplace(count, RowList(QStringList(count, QStringLiteral("Fila 12 posto 34"))));
        const Figures f = measure(
            &view, &model, [&](int count) { model.setRows(lists.at(count)); },
            [&](int row) { model.select(row); }, rows);
        print("rowlistview", rows, f);
        return 0;
    }
    for (const Variant& variant : variants()) {
        if (name != QLatin1String(variant.name))
            continue;
        FixedRows model;
        // Like the view above, this one goes before its model, being declared after it.
        std::unique_ptr<QAbstractItemView> view(variant.make(&model));
        const Figures f = measure(
            view.get(), &model, [&](int count) { model.resize(count); },
            [&](int row) {
                const QModelIndex index = model.index(row);
                view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
                // Asked for outright, so that the scrolling is part of the timed step whatever the
                // view does by itself when the current row changes.
                view->scrollTo(index);
            },
            rows);
        print(variant.name, rows, f);
        return 0;
    }
    std::fprintf(stderr, "no view named %s\n", qPrintable(name));
    return 1;
}

} // namespace

// With a name, measures that view in this process. Without one, prints the legend and starts this
// same program again for each view and size.
int main(int argc, char** argv)
{
    // Freed blocks go back to the system at once, so the resident size shows
    // what the view holds rather than what the allocator kept.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The arguments come from the application object, which has already taken out the options Qt
    // handles itself.
    if (args.size() > 1)
        return runOne(args.at(1), args.size() > 2 ? args.at(2).toInt() : 1000000);
    QStringList names;
    for (const Variant& variant : variants()) {
        names.append(QLatin1String(variant.name));
        std::printf("# %-18s %s\n", variant.name, variant.what);
    }
    names.append(QStringLiteral("rowlistview"));
    std::printf("# %-18s the kit's RowListView over a RowListModel, item width set\n", "rowlistview");
    // The children write to the same output. Without the flush, a legend still in the buffer would
    // land after their lines when the output goes to a file.
    std::fflush(stdout);
    for (const int rows : {100000, 1000000}) {
        for (const QString& name : names) {
            // A fresh process for each figure, so that memory and caches left by one view do not
            // count for the next.
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {name, QString::number(rows)});
            // -1 waits without a time limit, as a slow view may need longer than the default 30
            // seconds. Waiting here also keeps two views from running at once and disturbing each
            // other's times.
            child.waitForFinished(-1);
        }
    }
    return 0;
}
