// The bar manager's sync on every desktop change and wake: three displays with 16 desktops each and
// a fourth without desktops of its own, which mirrors all 48 bars.
#include <benchmark/benchmark.h>

#include "bar/BarManager.h"
#include "dispatch/ManualRuntime.h"
#include "launcher/HotkeyManager.h"
#include "sim/SimDesktop.h"

namespace qv {
namespace {

// Times the bar manager's syncPanels on three displays with sixteen desktops each, plus a fourth
// display with none, with bars shown on all displays. Desk builds the simulated desk, settings and
// store, installs the shared mouse tracker and hotkey manager before the bar manager is made from
// them, then runs the runtime idle so the bars exist before timing. One benchmark times a sync
// with nothing to change; the other times the sync after one desktop is added.
constexpr int kDesktopsPerDisplay = 16;

struct Desk {
    ManualRuntime runtime;
    SimDesktop sim{runtime};
    uint32_t first = 0;
    std::shared_ptr<UserSettings> settings;
    std::shared_ptr<BarManager> bar;

    Desk() {
        sim.recordCalls = false;
        const std::vector<Rect> frames = {{0, 0, 2560, 1440}, {2560, 0, 1920, 1080}, {-1920, 0, 1920, 1200}};
        for (const Rect& frame : frames) {
            const uint32_t display = sim.addDisplay("Display", frame);
            // Remembers the first display, where the second benchmark adds its desktop.
            if (!first) first = display;
            for (int i = 0; i < kDesktopsPerDisplay; ++i) sim.addSpace(display);
        }
        // The projector has no desktops of its own; with show-on-all-displays set it carries a
        // mirror of each of the 48 bars, so the set-up check expects 48 panels and 48 mirror
        // panels.
        sim.addDisplay("Projector", Rect{4480, 0, 1280, 720});
        settings = UserSettings::create(sim.platform());
        settings->setShowOnAllDisplays(true);
        auto badges =
            std::make_shared<BadgeService>(runtime, sim.platform().processes, sim.platform().launchServices);
        auto store = WindowStore::create(sim.platform());
        // The shared services the bar is handed when it is made.
        MouseDisplayTracker::setShared(MouseDisplayTracker::create(sim.platform()));
        HotkeyManager::setShared(HotkeyManager::create(sim.platform(), *settings));
        bar = BarManager::create(
            sim.platform(), store, BarMetrics::forSize(BarSize::medium), settings, badges,
            BarServices{MouseDisplayTracker::shared().shared_from_this(), HotkeyManager::shared(), nullptr});
        runtime.runUntilIdle();
    }
    ~Desk() {
        // The bar manager is released first, while the shared services it was handed are still
        // installed.
        bar.reset();
        HotkeyManager::setShared(nullptr);
        MouseDisplayTracker::setShared(nullptr);
    }
};

void BM_SyncPanelsNothingToChange(benchmark::State& state) {
    Desk desk;
    if (desk.bar->panels().size() != 48 || desk.bar->mirrorPanels().size() != 48)
        state.SkipWithError("bad set-up");
    for (auto _ : state) desk.bar->syncPanels();
}
BENCHMARK(BM_SyncPanelsNothingToChange)->Unit(benchmark::kMicrosecond);

void BM_SyncPanelsAddingADesktop(benchmark::State& state) {
    Desk desk;
    for (auto _ : state) {
        state.PauseTiming();
        const uint64_t added = desk.sim.addSpace(desk.first);
        state.ResumeTiming();
        desk.bar->syncPanels();  // its bar, and its mirror on the projector
        // Running the sync's queued work, removing the desktop and syncing again stay untimed, so
        // each iteration starts from the same 48 desktops.
        state.PauseTiming();
        desk.runtime.runUntilIdle();
        desk.sim.removeSpace(added);
        desk.bar->syncPanels();
        desk.runtime.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SyncPanelsAddingADesktop)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
