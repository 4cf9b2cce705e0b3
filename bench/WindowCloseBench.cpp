// A window closed among many, as the whole program takes it: 500 to 5,000 windows of 20
// applications on the one desktop of one display, grouping off, so every window has a chip of its
// own. Each iteration closes the oldest window, whose chip is the first of the row, so every chip
// after it moves up by one; the program then has half a second to itself, in which the bar shows
// the change. A new window opens outside the timing, so the count stays the same. The first few
// closes, which still clear up after the start (the first layout of the bar builds every chip),
// are not timed.
#include <benchmark/benchmark.h>

#include <deque>

#include "WholeProgram.h"
#include "bar_views/BarContentView.h"

namespace qv {
namespace {

constexpr int kApps = 20;

void BM_WindowClosedAmongMany(benchmark::State& state) {
    const int kWindows = static_cast<int>(state.range(0));
    uint64_t desktop = 0;
    std::vector<int32_t> apps;
    std::deque<uint32_t> open;  // oldest first
    bench::WholeProgram desk(
        [&](SimDesktop& sim) {
            const uint32_t display = sim.addDisplay("Main", Rect{0, 0, 2560, 1440});
            desktop = sim.addSpace(display);
            for (int a = 0; a < kApps; ++a)
                apps.push_back(
                    sim.launchApp("com.example.app" + std::to_string(a), "App " + std::to_string(a)));
            for (int w = 0; w < kWindows; ++w)
                open.push_back(sim.openWindow(apps[static_cast<size_t>(w % kApps)],
                                              "Document " + std::to_string(w), desktop,
                                              Rect{double(40 + (w * 7) % 1200), 60, 800, 600}));
            sim.activateApp(apps.front());
        },
        [](UserSettings& settings) { settings.setGroupWindowsByApp(false); });
    auto panel = desk.bar().panels().at(desktop);
    auto view = std::dynamic_pointer_cast<BarContentView>(panel->contentView()->rootView());
    auto chipCount = [&] { return view ? view->shownInputs().items.size() : 0; };
    if (chipCount() != static_cast<size_t>(kWindows)) {
        state.SkipWithError(("bad set-up: " + std::to_string(chipCount()) + " chips").c_str());
        return;
    }
    int opened = kWindows;
    auto openOneMore = [&] {
        open.push_back(desk.sim.openWindow(apps[static_cast<size_t>(opened % kApps)],
                                           "Document " + std::to_string(opened), desktop,
                                           Rect{double(40 + (opened * 7) % 1200), 60, 800, 600}));
        ++opened;
        desk.runtime.advance(1);
    };
    for (int i = 0; i < 3; ++i) {
        desk.sim.closeWindow(open.front());
        open.pop_front();
        desk.runtime.advance(0.5);
        openOneMore();
    }
    for (auto _ : state) {
        desk.sim.closeWindow(open.front());
        desk.runtime.advance(0.5);
        state.PauseTiming();
        open.pop_front();
        if (chipCount() != static_cast<size_t>(kWindows - 1)) state.SkipWithError("the chip did not go");
        openOneMore();
        if (chipCount() != static_cast<size_t>(kWindows)) state.SkipWithError("the new window has no chip");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowClosedAmongMany)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
// The sizes the other whole-program changes are measured at, in the process's time as they are.
BENCHMARK(BM_WindowClosedAmongMany)->Apply(bench::atManyWindowSizes);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
