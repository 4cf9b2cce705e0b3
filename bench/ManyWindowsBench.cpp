// One window's change among many, as the whole program takes it: 500 or 5,000 windows of 20
// applications over eight desktops of one display, grouping off, so each window on the shown
// desktop has a chip of its own whose look the change reaches. The change comes, then the program
// has half a second to itself, in which the store hears it and the shown bar draws it again. The
// same half second with nothing changed is measured too: what of the others is the program idling.
#include <benchmark/benchmark.h>

#include <deque>

#include "WholeProgram.h"
#include "bar_views/BarContentView.h"

namespace qv {
namespace {

constexpr int kApps = 20;
constexpr int kDesktops = 8;

struct ManyWindows {
    std::vector<uint64_t> desktops;
    std::vector<int32_t> apps;
    std::vector<uint32_t> windows;  // window w on desktop w % 8, of application w % 20
    bench::WholeProgram desk;
    std::shared_ptr<BarPanel> panel;  // the shown desktop's bar

    explicit ManyWindows(int count)
        : desk(
              [&](SimDesktop& sim) {
                  const uint32_t display = sim.addDisplay("Main", Rect{0, 0, 2560, 1440});
                  for (int d = 0; d < kDesktops; ++d) desktops.push_back(sim.addSpace(display));
                  for (int a = 0; a < kApps; ++a)
                      apps.push_back(
                          sim.launchApp("com.example.app" + std::to_string(a), "App " + std::to_string(a)));
                  for (int w = 0; w < count; ++w)
                      windows.push_back(sim.openWindow(
                          apps[static_cast<size_t>(w % kApps)], "Document " + std::to_string(w),
                          desktops[static_cast<size_t>(w % kDesktops)],
                          Rect{double(40 + (w * 7) % 1200), double(60 + (w * 5) % 600), 800, 600}));
                  sim.activateApp(apps.front());
              },
              [](UserSettings& settings) { settings.setGroupWindowsByApp(false); }) {
        panel = desk.bar().panels().at(desktops.front());
    }

    const BarContentView::Inputs* shown() const {
        auto view = std::dynamic_pointer_cast<BarContentView>(panel->contentView()->rootView());
        return view ? &view->shownInputs() : nullptr;
    }
    const ChipData* chipOf(uint32_t window) const {
        if (const auto* inputs = shown())
            for (const DisplayItem& item : inputs->items)
                if (const ChipData* chip = item.chip(); chip && chip->id == window) return chip;
        return nullptr;
    }
    int barUpdates() const { return panel->contentView()->evaluationCount(); }
    // How often the shown bar was evaluated per change: one, when only what changed is redrawn.
    void reportUpdatesSince(benchmark::State& state, int before) const {
        state.counters["bar_updates"] =
            benchmark::Counter(double(barUpdates() - before), benchmark::Counter::kAvgIterations);
    }
    bool setUp(benchmark::State& state) const {
        const size_t expected = (windows.size() + kDesktops - 1) / kDesktops;
        if (shown() && shown()->items.size() == expected) return true;
        state.SkipWithError(("bad set-up: " + std::to_string(shown() ? shown()->items.size() : 0) +
                             " chips, not " + std::to_string(expected))
                                .c_str());
        return false;
    }
};

void BM_WindowRetitledAmongMany(benchmark::State& state) {
    ManyWindows world(static_cast<int>(state.range(0)));
    if (!world.setUp(state)) return;
    // A window of the shown desktop in the middle of its row.
    const uint32_t window = world.windows[world.windows.size() / 2 / kDesktops * kDesktops];
    const int updatesBefore = world.barUpdates();
    int n = 0;
    for (auto _ : state) {
        // Titles of changing length: the chips after it move.
        world.desk.sim.setWindowTitle(window, "Retitled " + std::string(size_t(++n % 7), 'x'));
        world.desk.runtime.advance(0.5);
        state.PauseTiming();
        const ChipData* chip = world.chipOf(window);
        if (!chip || chip->windowTitle != "Retitled " + std::string(size_t(n % 7), 'x'))
            state.SkipWithError("the title did not reach the bar");
        state.ResumeTiming();
    }
    world.reportUpdatesSince(state, updatesBefore);
}
BENCHMARK(BM_WindowRetitledAmongMany)->Apply(bench::atManyWindowSizes);

// The frontmost application's focus goes back and forth between two of its windows on the shown
// desktop, each time raised and announced.
void BM_FocusMovedAmongMany(benchmark::State& state) {
    ManyWindows world(static_cast<int>(state.range(0)));
    if (!world.setUp(state)) return;
    // Windows of the first application on the first desktop are every 40th.
    const size_t first = world.windows.size() / 2 / 40 * 40;
    const uint32_t pair[] = {world.windows[first], world.windows[first + 40]};
    world.desk.sim.focusWindow(pair[1]);
    world.desk.runtime.advance(1);
    const int updatesBefore = world.barUpdates();
    int n = 0;
    for (auto _ : state) {
        const uint32_t window = pair[n++ % 2];
        world.desk.sim.focusWindow(window);
        world.desk.runtime.advance(0.5);
        state.PauseTiming();
        const ChipData* chip = world.chipOf(window);
        if (!chip || !chip->isFocused) state.SkipWithError("the bar does not show the focus");
        state.ResumeTiming();
    }
    world.reportUpdatesSince(state, updatesBefore);
}
BENCHMARK(BM_FocusMovedAmongMany)->Apply(bench::atManyWindowSizes);

// The oldest window of the shown desktop closes, its chip the first of the row; a new one opens
// there outside the timing, so the count stays the same.
void BM_WindowClosedAmongManyDesktops(benchmark::State& state) {
    ManyWindows world(static_cast<int>(state.range(0)));
    if (!world.setUp(state)) return;
    std::deque<uint32_t> open;  // the shown desktop's, oldest first
    for (size_t w = 0; w < world.windows.size(); w += kDesktops) open.push_back(world.windows[w]);
    const size_t chips = open.size();
    int opened = 0;
    for (auto _ : state) {
        world.desk.sim.closeWindow(open.front());
        world.desk.runtime.advance(0.5);
        state.PauseTiming();
        open.pop_front();
        if (world.shown()->items.size() != chips - 1) state.SkipWithError("the chip did not go");
        open.push_back(world.desk.sim.openWindow(world.apps[static_cast<size_t>(opened % kApps)],
                                                 "New " + std::to_string(opened), world.desktops.front(),
                                                 Rect{double(40 + (opened * 7) % 1200), 60, 800, 600}));
        ++opened;
        // The new window's application is scanned again a little after it opened: that belongs to
        // the opening, not to the next close.
        world.desk.runtime.advance(3);
        if (world.shown()->items.size() != chips) state.SkipWithError("the new window has no chip");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowClosedAmongManyDesktops)->Apply(bench::atManyWindowSizes);

// Windows of the shown desktop closing one after another, the oldest first, with nothing opened
// between: what a close costs while the bar's memory is still at hand. The opening above runs the
// program over every window outside the timing and leaves the next close to find its memory cold,
// which a long row feels more. Fifty closes, which the smaller desktop has room for.
void BM_WindowsClosedOneAfterAnother(benchmark::State& state) {
    ManyWindows world(static_cast<int>(state.range(0)));
    if (!world.setUp(state)) return;
    std::deque<uint32_t> open;  // the shown desktop's, oldest first
    for (size_t w = 0; w < world.windows.size(); w += kDesktops) open.push_back(world.windows[w]);
    for (auto _ : state) {
        if (open.empty()) {
            state.SkipWithError("no window left to close");
            break;
        }
        world.desk.sim.closeWindow(open.front());
        world.desk.runtime.advance(0.5);
        open.pop_front();
    }
    if (world.shown() && world.shown()->items.size() != open.size()) state.SkipWithError("a chip did not go");
}
BENCHMARK(BM_WindowsClosedOneAfterAnother)->Apply(bench::atManyWindowSizes)->Iterations(50);

// A window opens on the shown desktop, its chip the last of the row; it closes again outside the
// timing, after its application was scanned again, so the count stays the same.
void BM_WindowOpenedAmongMany(benchmark::State& state) {
    ManyWindows world(static_cast<int>(state.range(0)));
    if (!world.setUp(state)) return;
    const size_t chips = world.shown()->items.size();
    int opened = 0;
    for (auto _ : state) {
        const uint32_t window = world.desk.sim.openWindow(
            world.apps[static_cast<size_t>(opened % kApps)], "New " + std::to_string(opened),
            world.desktops.front(), Rect{double(40 + (opened * 7) % 1200), 60, 800, 600});
        world.desk.runtime.advance(0.5);
        state.PauseTiming();
        ++opened;
        if (!world.chipOf(window)) state.SkipWithError("the new window has no chip");
        world.desk.runtime.advance(3);
        world.desk.sim.closeWindow(window);
        world.desk.runtime.advance(3);
        if (world.shown()->items.size() != chips) state.SkipWithError("the chip did not go");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowOpenedAmongMany)->Apply(bench::atManyWindowSizes);

void BM_HalfSecondIdleAmongMany(benchmark::State& state) {
    ManyWindows world(static_cast<int>(state.range(0)));
    if (!world.setUp(state)) return;
    for (auto _ : state) world.desk.runtime.advance(0.5);
}
BENCHMARK(BM_HalfSecondIdleAmongMany)->Apply(bench::atManyWindowSizes);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
