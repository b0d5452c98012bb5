// The seat plan of the event screen, driven offscreen:
//   QT_QPA_PLATFORM=offscreen bench_plan
//
// A plan of 10,000 seats (a hall of 100 rows of 100 with two aisles) over an
// event of as many rows: drawing it whole (zoomed to fit) and zoomed in, and
// following a booking (the row written over, the plan told, its cell drawn
// again), against the same booking with no plan on screen. Opening an event
// of a million rows without a plan, with the screen's plan beside its list
// and as the list alone opened before the plan existed.
#include "BenchArchive.h"
#include "common/BenchMain.h"

#include "booking/EventoPianta.h"
#include "core/plan/BoundPlan.h"
#include "core/plan/PlanFile.h"
#include "core/plan/PlanLayouts.h"
#include "core/rows/RowListModel.h"
#include "core/rows/Rows.h"
#include "core/store/FolderBackend.h"
#include "core/store/ListSession.h"
#include "core/store/SharedPlan.h"
#include "kit/RowListView.h"
#include "kit/SeatPlanView.h"
#include "kit/SharedListLink.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>

#include <map>
#include <memory>

namespace {

BenchProgram* program = nullptr;

// An event of rows seats and, when planned, a hall plan of all of them.
QString event(int rows, bool planned)
{
    static std::map<std::pair<int, bool>, QString> paths;
    const auto key = std::pair{rows, planned};
    if (const auto found = paths.find(key); found != paths.end())
        return found->second;
    const QString path =
        program->writeArchive(QStringLiteral("Sala_%1_%2").arg(rows).arg(planned ? u'p' : u'n'), rows);
    if (planned) {
        QStringList seats;
        for (int i = 1; i <= rows; ++i)
            seats.append(QStringLiteral("Posto %1").arg(i));
        const int width = 100;
        QFile file(path + QStringLiteral(".pianta"));
        if (!file.open(QIODevice::WriteOnly) ||
            !file.write(PlanFile::Write(PlanLayouts::Hall((rows + width - 1) / width, width, 2, seats))))
            qFatal("cannot write the plan");
    }
    return paths.emplace(key, path).first->second;
}

// The event screen's list and, when asked for, its plan, in a window of
// the screen's size: the parts of the screen an opening and a booking use.
struct Screen {
    QWidget window;
    RowListModel records;
    RowListView* list;
    SharedListLink* link;
    EventPlanPanel* plan = nullptr;

    explicit Screen(bool withPlan)
    {
        window.resize(994, 692);
        list = new RowListView(&records, 12, &window);
        list->setGeometry(10, 284, 384, 352);
        link = new SharedListLink(&window, &records, list, SharingNotices::ListKind::Event);
        if (withPlan) {
            plan = new EventPlanPanel(&records, link, &window);
            plan->setGeometry(402, 284, 582, 352);
        }
        window.show();
        QCoreApplication::processEvents();
    }
    ~Screen() { link->closed(); }

    // As the screen's FormShow: the list, then (now) its plan.
    void open(const QString& path)
    {
        link->open(std::make_unique<ListSession>(
            ListRef::Event(QStringLiteral("Sala")), std::make_unique<FolderBackend>(path, QStringLiteral("Sala"), false)));
        list->setItemWidth(900);
        if (plan) {
            plan->open(std::make_unique<FolderPlan>(path), QStringLiteral("Sala"));
            // The screen shows a plan only when the event has one.
            plan->setVisible(plan->hasPlan());
        }
        QCoreApplication::processEvents();
    }
};

void BM_DrawPlan(benchmark::State& state)
{
    const int seats = int(state.range(0));
    Screen screen(true);
    screen.open(event(seats, true));
    SeatPlanView* view = screen.plan->grdPianta;
    view->zoomToFit();
    for (int i = 0; i < state.range(1); ++i)
        view->zoomIn();
    QImage image(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view->viewport()->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    if (view->seatCount() != seats)
        state.SkipWithError("the plan does not hold every seat");
    state.counters["zoom"] = view->zoom();
}

// One booking (and one freeing, in turn, so the list keeps its size) with
// what it takes to show it: the working copy kept, the plan told, the
// cell drawn again.
void followBookings(benchmark::State& state, bool withPlan)
{
    const int seats = int(state.range(0));
    Screen screen(withPlan);
    screen.open(event(seats, true));
    if (withPlan)
        screen.plan->grdPianta->zoomToFit();
    QCoreApplication::processEvents();
    int seat = 1;
    bool book = true;
    for (auto _ : state) {
        state.PauseTiming();
        const int row = (seat * 37) % seats; // spread over the whole hall
        screen.records.select(row);
        QCoreApplication::processEvents();
        const QString name = Rows::SplitBookingRow(screen.records.at(row)).seat;
        const QString written =
            Rows::MakeBookingRow(name, book ? QStringLiteral("Nuovo %1").arg(seat) : QString(), {});
        state.ResumeTiming();
        screen.records.replaceSelected(written);
        QCoreApplication::processEvents();
        if (++seat > seats / 37) {
            seat = 1;
            book = !book;
        }
    }
}

void BM_FollowBooking(benchmark::State& state)
{
    followBookings(state, true);
}

void BM_BookingWithoutPlan(benchmark::State& state)
{
    followBookings(state, false);
}

void openEvents(benchmark::State& state, bool withPlan)
{
    const QString path = event(int(state.range(0)), false);
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>(withPlan);
        state.ResumeTiming();
        screen->open(path);
        state.PauseTiming();
        if (screen->records.count() != state.range(0))
            state.SkipWithError("the event was not opened whole");
        screen.reset();
        state.ResumeTiming();
    }
}

void BM_OpenWithoutPlan(benchmark::State& state)
{
    openEvents(state, true);
}

void BM_OpenAsBeforePlans(benchmark::State& state)
{
    openEvents(state, false);
}

} // namespace

BENCHMARK(BM_DrawPlan)->Args({10000, 0})->Args({10000, 14})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FollowBooking)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookingWithoutPlan)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWithoutPlan)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OpenAsBeforePlans)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv, program);
}
