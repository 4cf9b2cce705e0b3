// The explorer's generator: the user's actions, chosen among those the world and the bars allow at
// that moment, each followed by the checks that hold after it.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bar/BarManager.h"
#include "scenario/Context.h"
#include "scenario/ExploreGenerator.h"
#include "scenario/ExploreSnapshot.h"

namespace qv {

using explore::append;
using explore::join;
using explore::kApps;
using explore::number;
using explore::Snapshot;
using explore::userChecks;

namespace {

// The window in front of the others at a point, and whether it is another application's.
const WorldWindow* frontWindowAt(ScenarioContext& ctx, const Snapshot& now, Point p) {
    // Returns the first window in windowOrder that holds p, so that order is read front to back.
    // An id missing from the snapshot is skipped, unless it is one of ours and covers p; then the
    // result is null. Windows that are not on screen never count.
    for (uint32_t id : ctx.world.windowOrder()) {
        auto it = std::find_if(now.windows.begin(), now.windows.end(),
                               [&](const WorldWindow& w) { return w.id == id; });
        if (it == now.windows.end()) {
            if (auto ours = ctx.world.ourWindow(id); ours && ours->frame.contains(p)) return nullptr;
            continue;
        }
        if (it->onScreen && it->frame.contains(p)) return &*it;
    }
    return nullptr;
}

// A window the user can take by its title bar: in front there, on a shown desktop.
std::optional<std::pair<const WorldWindow*, Point>> titleBarToGrab(ScenarioContext& ctx, const Snapshot& now,
                                                                   SeededRandom& r) {
    std::vector<std::pair<const WorldWindow*, Point>> grabbable;
    for (const WorldWindow* w : now.namedWindows()) {
        if (!w->onScreen || w->minimized) continue;
        // The grab point is 12 below the window's top. It sits 80 from the left edge, or at the
        // middle when the window is narrower than 160, so a window 100 wide is grabbed at minX +
        // 50.
        const Point p{w->frame.minX() + std::min(80.0, w->frame.width() / 2), w->frame.minY() + 12};
        const bool onDisplay = std::any_of(now.displays.begin(), now.displays.end(),
                                           [&](const WorldDisplay& d) { return d.frame.contains(p); });
        // The point must be on some display, and this window must be the front one there.
        // Otherwise the press would land on something else.
        if (onDisplay && frontWindowAt(ctx, now, p) == w) grabbable.emplace_back(w, p);
    }
    if (grabbable.empty()) return std::nullopt;
    return r.pick(grabbable);
}

}  // namespace

ScriptLines ExploreGenerator::userAction(ScenarioContext& ctx) {
    const Snapshot now(ctx);
    SeededRandom& r = random_;
    std::vector<std::string> bars;
    // bars holds the refs of active ordinary desktops that have a panel. The chips then all come
    // from one bar, picked uniformly.
    for (const auto& d : now.ordinary(ctx)) {
        if (d.active && ctx.barManager().panels().contains(d.id)) bars.push_back(d.ref);
    }
    const UserSettingsData settings = *ctx.settings()->data;
    const auto shortcut = ctx.world.symbolicHotKey(118);
    // True only when the world reports this hot key and it is enabled. It switches the last case
    // on and off.
    const bool desktopShortcuts = shortcut && shortcut->enabled;
    const std::string bar = bars.empty() ? std::string() : r.pick(bars);
    const auto chips = bar.empty() ? std::vector<std::string>{} : reachableChips(ctx, bar);
    ScriptLines lines;
    auto chip = [&] { return scriptWord(r.pick(chips)); };
    // A menu of ours just opened: an item of it, through its submenus, or Escape.
    auto pickFromMenu = [this](ScenarioContext& c) {
        std::vector<std::string> path;
        for (auto choices = c.world.openMenuChoices({}); !choices.empty() && path.size() < 3;
             choices = c.world.openMenuChoices(path))
            path.push_back(random_.pick(choices));
        ScriptLines out;
        if (path.empty() || random_.chance(15)) {
            out.push_back("key escape");
        } else {
            std::string line = "pick-menu";
            for (const std::string& t : path) line += " " + scriptWord(t);
            out.push_back(line);
        }
        append(out, userChecks());
        return out;
    };
    // A weight of 0 turns off any case whose feature is off. The 15 weights map to cases 0 to 13
    // and the default.
    switch (r.weighted({8, 5, 2, 1, 2, settings.windowSwitcherEnabled ? 3 : 0,
                        settings.keyboardSnapEnabled ? 2 : 0, settings.snapLayoutsEnabled ? 1 : 0,
                        settings.hotkeyKeyCode ? 2 : 0, 1, 1, 1, 2, 1, desktopShortcuts ? 1 : 0})) {
        case 0:
            if (chips.empty()) return {};
            lines.push_back(join({"click-chip", bar, chip()}));
            break;
        case 1:
            if (chips.empty()) return {};
            continuation_ = pickFromMenu;
            // Returns without the user checks: pickFromMenu adds them after the menu choice.
            return {join({"right-click-chip", bar, chip()})};
        case 2:
            if (chips.empty()) return {};
            lines.push_back(join({"hover-chip", bar, chip()}));
            lines.push_back("advance " + number(r.decimal(0.1, 0.8)));
            break;
        case 3: {
            if (chips.size() < 2) return {};
            const std::string from = r.pick(chips);
            std::string to = r.pick(chips);
            // Drawing the same chip twice yields no action, and next() then advances the clock.
            if (to == from) return {};
            lines.push_back(join({"drag-chip", bar, scriptWord(from), "past", scriptWord(to)}));
            break;
        }
        case 4: {
            auto at = bar.empty() ? std::nullopt : emptyBarPoint(ctx, bar);
            if (!at) return {};
            lines.push_back(join({"scroll", number(std::round(at->x)), number(std::round(at->y)), "0",
                                  r.chance(50) ? "10" : "-10"}));
            break;
        }
        case 5: {
            // Otherwise opt is held down with 0 to 3 extra tab presses. The switcher is cancelled
            // with opt+escape 15 times in 100, and then opt is released.
            if (r.chance(20)) {
                // A quick tap: the previous window without the grid.
                lines = {"key-down opt+tab", "advance " + number(r.decimal(0.01, 0.12)), "key-up opt+tab"};
                break;
            }
            lines = {"key-down opt", "key-down opt+tab", "advance " + number(r.decimal(0.05, 0.5))};
            for (size_t i = r.below(4); i > 0; --i)
                append(lines,
                       {"key-up opt+tab", "key-down opt+tab", "advance " + number(r.decimal(0.02, 0.3))});
            lines.push_back("key-up opt+tab");
            if (r.chance(15)) lines.push_back("key opt+escape");
            lines.push_back("key-up opt");
            break;
        }
        case 6:
            lines.push_back("key ctrl+opt+" + r.pick(std::vector<std::string>{"left", "right", "up", "down",
                                                                              "f", "c", "1", "2", "3"}));
            break;
        case 7: {
            auto grab = titleBarToGrab(ctx, now, r);
            if (!grab) return {};
            const auto [window, p] = *grab;
            const WorldDisplay* d = nullptr;
            for (const WorldDisplay& each : now.displays) {
                if (each.frame.contains(p)) d = &each;
            }
            if (!d) return {};
            // The drop point is the top middle of the display, 4 below its top edge. Four times in
            // 10 it is instead the middle of the left or right edge, 1 inside.
            Point to{d->frame.midX(), d->frame.minY() + 4};
            if (r.chance(40))
                to = Point{r.chance(50) ? d->frame.minX() + 1 : d->frame.maxX() - 1, d->frame.midY()};
            lines = {join({"press", number(p.x), number(p.y)}), join({"drag-to", number(to.x), number(to.y)}),
                     "advance " + number(r.decimal(0.2, 1)), "release"};
            break;
        }
        case 8: {
            lines = {"key opt+space", "advance " + number(r.decimal(0.05, 0.5))};
            std::string typed = r.pick(kApps).name;
            // Types the first 1 to 4 characters of an app name, never more than the name has: a
            // 3-letter name gives 1 to 3.
            typed = typed.substr(0, 1 + r.below(std::min<size_t>(4, typed.size())));
            lines.push_back("type " + scriptWord(typed));
            lines.push_back(r.chance(70) ? "key return" : "key escape");
            break;
        }
        case 9: {
            // Through the bar's menu, as a user opens it: the pointer leaves any chip's pop-up first.
            auto at = bar.empty() ? std::nullopt : emptyBarPoint(ctx, bar);
            if (at)
                lines = {join({"right-click", number(std::round(at->x)), number(std::round(at->y))}),
                         "pick-menu \"Settings\""};
            else if (!now.displays.empty())
                // No bar to right-click: the user moves up, off any pop-up of ours over the bar, to
                // reach the settings.
                lines = {join({"move", number(std::round(now.displays.front().frame.midX())),
                               number(std::round(now.displays.front().frame.minY() + 4))}),
                         "advance 1", "open-settings"};
            else
                lines = {"open-settings"};
            // Seven times in 10 a switch is toggled. Otherwise a shortcut is recorded in one of
            // the two fields, and the switcher field is used only while the switcher is enabled.
            if (r.chance(70)) {
                lines.push_back("click-switch " +
                                scriptWord(r.pick(std::vector<std::string>{
                                    "Group windows by app", "Show chip titles", "Show on all displays",
                                    "Hide Dock", "Window switcher", "Snap layouts"})));
            } else {
                // A shortcut recorded, which may collide with another.
                const bool switcher = settings.windowSwitcherEnabled && r.chance(50);
                lines.push_back("click-field " +
                                scriptWord(switcher ? "Switcher Shortcut" : "App Launcher Shortcut"));
                lines.push_back("key " +
                                r.pick(std::vector<std::string>{"ctrl+opt+k", "cmd+shift+space", "opt+tab",
                                                                "ctrl+space", "opt+space", "escape"}));
            }
            // Every settings action ends by closing the settings window, so it never stays open
            // into the next action.
            lines.push_back("click-close-button \"quillVorn settings\"");
            break;
        }
        case 10: {
            auto at = bar.empty() ? std::nullopt : emptyBarPoint(ctx, bar);
            if (!at) return {};
            continuation_ = pickFromMenu;
            return {join({"right-click", number(std::round(at->x)), number(std::round(at->y))})};
        }
        case 11:
            if (bar.empty()) return {};
            lines = {"click-switcher " + bar, "advance " + number(r.decimal(0.05, 1))};
            // Six times in 10 the switcher button is clicked a second time.
            if (r.chance(60)) lines.push_back("click-switcher " + bar);
            break;
        case 12: {
            auto grab = titleBarToGrab(ctx, now, r);
            if (!grab) return {};
            lines.push_back(join({"click", number(grab->second.x), number(grab->second.y)}));
            break;
        }
        case 13:
            lines.push_back("type " + scriptWord(r.chance(50) ? "ok" : "hi there"));
            break;
        default: {
            // Presses ctrl+1 to ctrl+count, where count is the number of ordinary desktops capped
            // at 9.
            const size_t count = std::min<size_t>(9, now.ordinary(ctx).size());
            if (!count) return {};
            lines.push_back("key ctrl+" + std::to_string(1 + r.below(count)));
            break;
        }
    }
    // Each action that reaches here is followed by the user checks. The menu cases return earlier
    // and get their checks from pickFromMenu instead.
    append(lines, userChecks());
    return lines;
}

}  // namespace qv
