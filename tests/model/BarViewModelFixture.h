/*
 * A gtest fixture that builds a simulated desktop when each test object is constructed, then
 * builds the window store, settings, badge service and bar model on demand in start(). It also
 * offers helpers that read the model's published maps and the simulator's call log. Tests open
 * windows, install apps and set faults first, then call start(), because the store scans the
 * desktop only there. The lookup helpers dereference model and throw std::out_of_range for a
 * missing space, item or chip. actions() turns the call log into short strings such as "AXRaise
 * w12", so a test can compare an ordered sequence.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dispatch/ManualRuntime.h"
#include "model/BadgeService.h"
#include "model/BarViewModel.h"
#include "model/ModelKeys.h"
#include "model/UserSettings.h"
#include "sim/SimAccessibility.h"
#include "sim/SimApplications.h"
#include "sim/SimDesktop.h"
#include "sim/SimWindowing.h"
#include "tracking/WindowStore.h"

namespace qv {

// Bundle identifiers of the launched applications; the "Plain" application is launched without
// one.
inline const std::string kEditor = "com.example.editor";
inline const std::string kMail = "com.example.mail";
inline const std::string kNotes = "com.example.notes";

// A simulated desktop with two displays (two desktops and a full-screen one on the main display,
// one desktop on the side display), three applications, and the bar model built on a window store,
// a settings store and a badge service of its own.
class BarModelTest : public ::testing::Test {
  protected:
    // Queued work and timers run only when a test calls runUntilIdle, advance or advanceTo.
    ManualRuntime rt;
    // Members are initialised in declaration order, so sim must follow rt and come before every
    // member that calls into it.
    SimDesktop sim{rt};
    SimAccessibility& simAX = sim.accessibility();
    SimApplications& simApps = sim.applications();
    uint32_t mainDisplay = sim.addDisplay("Main", Rect{0, 0, 1920, 1080});
    // The side display begins at x = 1920, so a frame such as {2000, 100, 800, 600} lies on it and
    // the default frame lies on the main display.
    uint32_t sideDisplay = sim.addDisplay("Side", Rect{1920, 0, 1440, 900});
    // m1 and m2 are ordinary desktops on the main display, full is a full-screen one, and s1 is
    // the side display's only desktop.
    uint64_t m1 = sim.addSpace(mainDisplay);
    uint64_t m2 = sim.addSpace(mainDisplay);
    uint64_t full = sim.addSpace(mainDisplay, kSimSpaceTypeFullScreen);
    uint64_t s1 = sim.addSpace(sideDisplay);
    int32_t editor = sim.launchApp(kEditor, "Editor");
    int32_t mail = sim.launchApp(kMail, "Mail");
    // Without a bundle identifier, this application's items and saved-order entries go by its
    // name, as in "group-Plain".
    int32_t plain = sim.launchApp(std::nullopt, "Plain");

    // These stay null until start(); every helper that reads model must run after it.
    std::shared_ptr<WindowStore> store;
    std::shared_ptr<UserSettings> settings;
    std::shared_ptr<BadgeService> badges;
    std::shared_ptr<BarViewModel> model;

    // Returns the new window's id; tweak edits the rest of the window description, for example to
    // set minimized.
    uint32_t open(int32_t pid, std::string title, uint64_t space, Rect frame = {100, 100, 800, 600},
                  const std::function<void(SimWindowSpec&)>& tweak = {}) {
        return sim.openWindow(pid, std::move(title), space, frame, tweak);
    }

    // An installed application; `tweak` adjusts the rest of its description.
    void install(std::string bundleID, std::string name,
                 const std::function<void(SimInstalledApp&)>& tweak = {}) {
        SimInstalledApp app;
        app.bundleID = std::move(bundleID);
        app.name = std::move(name);
        // The tweak runs after bundleID and name are set, so it can override them or add an icon,
        // a display name or the windows to open on launch.
        if (tweak) tweak(app);
        simApps.install(std::move(app));
    }

    // The store's first population, then the model on top of it.
    BarViewModel& start() {
        store = WindowStore::create(sim.platform());
        // Running the runtime until idle after populate lets the first scan finish, so the model
        // sees every window when it is created.
        store->populate();
        rt.runUntilIdle();
        settings = UserSettings::create(sim.platform());
        badges = std::make_shared<BadgeService>(sim.platform().runtime, sim.platform().processes,
                                                sim.platform().launchServices);
        model = BarViewModel::create(sim.platform(), store, settings, badges);
        return *model;
    }

    std::string desktop(uint64_t space) const {
        // Gives the key under which a desktop's chip order is saved, or "none" when desktopKey has
        // no key for the space.
        return desktopKey(space, *model->spaces).value_or("none");
    }

    std::vector<std::string> itemIDs(uint64_t space) const {
        std::vector<std::string> ids;
        // at() throws for a space the model has no entry for.
        for (const DisplayItem& item : model->displayItemsBySpace->at(space)) ids.push_back(item.id());
        return ids;
    }
    static std::vector<std::string> idsOf(const std::vector<DisplayItem>& items) {
        std::vector<std::string> ids;
        for (const DisplayItem& item : items) ids.push_back(item.id());
        return ids;
    }
    const DisplayItem& item(uint64_t space, const std::string& id) const {
        for (const DisplayItem& i : model->displayItemsBySpace->at(space)) {
            if (i.id() == id) return i;
        }
        // Throwing instead of returning a default makes a missing item fail the test with its id
        // in the message.
        throw std::out_of_range("no item " + id);
    }
    const GroupedChipData& group(uint64_t space, const std::string& id) const {
        const GroupedChipData* g = item(space, id).groupData();
        if (!g) throw std::out_of_range("not a group: " + id);
        return *g;
    }
    const ChipData& chip(uint64_t space, uint32_t windowID) const {
        for (const ChipData& c : model->chipsBySpace->at(space)) {
            if (c.id == windowID) return c;
        }
        throw std::out_of_range("no chip " + std::to_string(windowID));
    }
    // A single window's item id is "s-" and the window id, so window 12 gives "s-12"; group items
    // are "group-" and the bundle identifier or the application name.
    static std::string single(uint32_t windowID) { return "s-" + std::to_string(windowID); }

    size_t callCount(const std::string& name) const { return sim.callsNamed(name).size(); }
    // Counts only the calls whose recorded arguments equal args; adding the bool adds 0 or 1.
    size_t callCount(const std::string& name, const Value& args) const {
        size_t n = 0;
        for (const SimCall& c : sim.callsNamed(name)) n += c.args == args;
        return n;
    }

    // What our process asked of other applications since `from` (an index into the call log):
    // Accessibility writes and actions, and activation requests, in order.
    std::vector<std::string> actions(size_t from = 0) const {
        // Element labels: "app<pid>" for an application element; "close" and the low 32 bits when
        // the token's high half is non-zero, so (1 << 32) | 7 gives "close7"; otherwise "w" and
        // the token.
        auto name = [](const Value& v) -> std::string {
            auto e = v.asElement();
            if (!e) return "?";
            if (e->isApplication()) return "app" + std::to_string(e->ownerPID());
            if (e->token() >> 32) return "close" + std::to_string(static_cast<uint32_t>(e->token()));
            return "w" + std::to_string(e->token());
        };
        std::vector<std::string> out;
        // Only the call names below are kept; a test passes callLog.size() taken earlier as from,
        // to see just the calls made after that point.
        for (size_t i = from; i < sim.callLog.size(); ++i) {
            const SimCall& c = sim.callLog[i];
            const Value& a = c.args;
            if (c.name == "AXUIElementSetAttributeValue") {
                // The set-attribute arguments are [element, attribute, value]; the value prints as
                // an element label, "true" or "false", or "?", giving for example "AXMain=true
                // w12".
                const Value& v = (*a.asArray())[2];
                std::string value = v.asElement() ? name(v)
                                    : v.asBool()  ? (*v.asBool() ? "true" : "false")
                                                  : "?";
                out.push_back(*(*a.asArray())[1].asString() + "=" + value + " " + name((*a.asArray())[0]));
            } else if (c.name == "AXUIElementPerformAction") {
                out.push_back(*(*a.asArray())[1].asString() + " " + name((*a.asArray())[0]));
            } else if (c.name == "NSApp.yieldActivation") {
                // The yield call's argument is the pid itself, while the two activate calls carry
                // an array whose first entry is the pid.
                out.push_back("yield " + a.asNumberObject()->stringValue());
            } else if (c.name == "NSRunningApplication.activateFromApplication") {
                out.push_back("activateFrom " + (*a.asArray())[0].asNumberObject()->stringValue());
            } else if (c.name == "NSRunningApplication.activateWithOptions") {
                out.push_back("activate " + (*a.asArray())[0].asNumberObject()->stringValue());
            } else if (c.name == "NSApp.activate") {
                out.push_back("NSApp.activate");
            }
        }
        return out;
    }
    // Focus by Accessibility alone, its answer applied: its result, none while none came.
    std::optional<bool> focusByAXOnly(uint32_t windowID) {
        std::optional<bool> result;
        // The callback writes result by reference; running until idle lets the application's
        // answer arrive, and result stays nullopt if the callback never ran.
        model->focusWindowWithAXOnly(windowID, "test", [&result](bool ok) { result = ok; });
        rt.runUntilIdle();
        return result;
    }
    size_t countOf(const std::string& action) const {
        // Counts over the whole call log, not since a mark.
        auto all = actions();
        return static_cast<size_t>(std::count(all.begin(), all.end(), action));
    }
    std::string app(int32_t pid) const { return "app" + std::to_string(pid); }
    static std::string w(uint32_t id) { return "w" + std::to_string(id); }
};

}  // namespace qv
