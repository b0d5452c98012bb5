// A row list holding one very long row beside ordinary ones: showing,
// scrolling and repainting should cost the same whatever the row's length.
//   QT_QPA_PLATFORM=offscreen bench_longrow
#include "common/BenchMain.h"
#include "core/rows/RowListModel.h"
#include "kit/RowListView.h"

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QPixmap>
#include <QScrollBar>

#include <memory>

namespace {

// Range: the long row's length in megabytes (0: no long row).
std::unique_ptr<RowListModel> Rows(benchmark::State& state)
{
    auto model = std::make_unique<RowListModel>();
    QStringList rows;
    for (int i = 1; i <= 1000; ++i)
        rows.append(QStringLiteral("Posto %1").arg(i));
    // The long row replaces the first one, so the list keeps 1000 rows and the long one is in
    // sight at the start. An argument of 5 gives 5,242,880 characters, twice that in bytes, as a
    // QString holds two bytes for each.
    if (state.range(0) > 0)
        rows[0] = QString(int(state.range(0)) * 1024 * 1024, QLatin1Char('x'));
    model->setRows(rows);
    return model;
}

// The view is made inside the loop, so each turn times its construction, first layout, painting
// and destruction; the model is made once, outside.
void BM_ShowList(benchmark::State& state)
{
    const auto model = Rows(state);
    for (auto _ : state) {
        RowListView view(model.get(), 12);
        view.resize(900, 500);
        view.setItemWidth(900);
        view.show();
        benchmark::DoNotOptimize(view.grab());
    }
}

void BM_RepaintAndScroll(benchmark::State& state)
{
    const auto model = Rows(state);
    RowListView view(model.get(), 12);
    view.resize(900, 500);
    view.setItemWidth(900);
    view.show();
    int step = 0;
    for (auto _ : state) {
        // Selection and scroll position both swap between 0 and 1, so each turn has a change to
        // paint while staying at the top of the list, beside the long row.
        model->select(step % 2);
        view.verticalScrollBar()->setValue(step % 2);
        benchmark::DoNotOptimize(view.grab());
        ++step;
    }
}

void BM_ReadOut(benchmark::State& state)
{
    const auto model = Rows(state);
    RowListView view(model.get(), 12);
    view.resize(900, 500);
    view.show();
    // Qt keeps and frees this interface, so it is not deleted here.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    // Child 0 is the first row, the long one when there is one.
    for (auto _ : state)
        benchmark::DoNotOptimize(list->child(0)->text(QAccessible::Name));
}

} // namespace

BENCHMARK(BM_ShowList)->Arg(0)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAndScroll)->Arg(0)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOut)->Arg(0)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv);
}
