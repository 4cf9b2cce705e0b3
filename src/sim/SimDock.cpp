/*
 * Simulates the Dock's private entry points and the running Dock's state, guarded by the world
 * mutex. autoHide_ is the setting the entry points read and write, and look_ is how the running
 * Dock behaves. restart relaunches the process with its windows, copies autoHide_ into look_ and
 * rereads side, delay and bouncing from preferences. setAutoHideEnabled therefore leaves isShowing
 * unchanged until a restart, while setUserAutoHide changes both at once.
 */
#include "sim/SimDock.h"

#include <algorithm>

#include "sim/SimDesktop.h"
#include "sim/SimPreferences.h"

namespace qv {

// Only kSendNotification exists, and it is hidden when listed in missingEntryPoints.
bool SimDock::hasEntryPoint(std::string_view name) {
    std::lock_guard lock(sim_.worldMutex());
    if (sim_.missingEntryPoints.contains(std::string(name))) return false;
    return name == dockentry::kSendNotification;
}

void SimDock::sendNotification(const std::string& name, int64_t argument) {
    std::lock_guard lock(sim_.worldMutex());
    sim_.record(std::string(dockentry::kSendNotification),
                Value::array({Value::string(name), Value::number(argument)}));
}

bool SimDock::getAutoHideEnabled() {
    std::lock_guard lock(sim_.worldMutex());
    return autoHide_;
}

void SimDock::setAutoHideEnabled(bool enabled) {
    sim_.record("CoreDockSetAutoHideEnabled", Value::boolean(enabled));
    std::lock_guard lock(sim_.worldMutex());
    autoHide_ = enabled;
}

// The Dock shows only when look_ does not auto-hide and some running app has its bundle id.
bool SimDock::isShowing() const {
    std::lock_guard lock(sim_.worldMutex());
    if (look_.autoHide) return false;
    const auto& apps = sim_.apps();
    return std::any_of(apps.begin(), apps.end(), [](const auto& kv) {
        return !kv.second.terminated && kv.second.bundleID == kBundleID;
    });
}

// A side strip runs from below the menu bar to the bottom. With display 0,0 1440×900 and menuBar
// 25, left gives {0, 25, kThickness, 875}, while bottom spans the full width up from maxY.
Rect SimDock::strip(const Rect& display, double menuBar) const {
    std::lock_guard lock(sim_.worldMutex());
    const double height = display.height() - menuBar;
    switch (look_.side) {
        case SimDockSide::left:
            return {display.minX(), display.minY() + menuBar, kThickness, height};
        case SimDockSide::right:
            return {display.maxX() - kThickness, display.minY() + menuBar, kThickness, height};
        case SimDockSide::bottom:
            break;
    }
    return {display.minX(), display.maxY() - kThickness, display.width(), kThickness};
}

const char* SimDock::sideName(SimDockSide side) {
    switch (side) {
        case SimDockSide::left:
            return "left";
        case SimDockSide::right:
            return "right";
        case SimDockSide::bottom:
            break;
    }
    return "bottom";
}

std::optional<SimDockSide> SimDock::sideNamed(const std::string& name) {
    for (SimDockSide side : {SimDockSide::bottom, SimDockSide::left, SimDockSide::right}) {
        if (name == sideName(side)) return side;
    }
    return std::nullopt;
}

void SimDock::setUserSide(SimDockSide side) {
    std::lock_guard lock(sim_.worldMutex());
    // The side is stored in preferences so that restart keeps it.
    sim_.preferences().setValue(kPreferencesDomain, "orientation", Value::string(sideName(side)));
    look_.side = side;
}

void SimDock::setUserAutoHide(bool on) {
    std::lock_guard lock(sim_.worldMutex());
    autoHide_ = on;
    look_.autoHide = on;
}

// With several running apps of that name, the last one iterated is restarted; with none, false is
// returned. Each window is reopened under the new pid.
bool SimDock::restart() {
    std::unique_lock lock(sim_.worldMutex());
    const SimApp* dock = nullptr;
    for (const auto& [pid, app] : sim_.apps()) {
        if (!app.terminated && app.name == kProcessName) dock = &app;
    }
    if (!dock) return false;
    const int32_t oldPID = dock->pid;
    SimAppSpec spec;
    spec.bundleID = dock->bundleID;
    spec.name = dock->name;
    spec.bundlePath = dock->bundlePath;
    spec.policy = dock->policy;
    std::vector<SimWindowSpec> windows;
    for (const auto& [id, w] : sim_.windows()) {
        if (w.ownerPID != oldPID) continue;
        SimWindowSpec s;
        s.title = w.title;
        s.frame = w.frame;
        s.layer = w.layer;
        // A window on no desktop is reopened with space 0, and one on several keeps only the
        // first.
        s.space = w.spaces.empty() ? 0 : *w.spaces.begin();
        s.role = w.role;
        s.subrole = w.subrole;
        s.inAXWindowList = w.inAXWindowList;
        windows.push_back(std::move(s));
    }
    // The lock is released around terminating, launching and reopening.
    lock.unlock();
    sim_.terminateApp(oldPID);
    const int32_t newPID = sim_.launchApp(std::move(spec));
    for (SimWindowSpec& s : windows) {
        s.pid = newPID;
        sim_.openWindow(std::move(s));
    }
    lock.lock();
    look_.autoHide = autoHide_;
    // An "orientation" it does not know puts it at the bottom.
    const auto orientation = sim_.preferences().value(kPreferencesDomain, "orientation");
    const auto named = orientation ? orientation->asString() : nullptr;
    look_.side = named ? sideNamed(*named).value_or(SimDockSide::bottom) : SimDockSide::bottom;
    look_.autohideDelay = sim_.preferences().value(kPreferencesDomain, "autohide-delay");
    look_.noBouncing = sim_.preferences().value(kPreferencesDomain, "no-bouncing");
    ++restarts_;
    return true;
}

}  // namespace qv
