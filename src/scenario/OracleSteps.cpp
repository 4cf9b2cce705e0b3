// The oracle steps: expectations that hold at any quiet moment whatever came before, so that a
// script, hand-written or generated, can check them anywhere; and `settle`, which waits for such a
// moment. Each compares the program with the world read directly from the simulated desktop, and
// names every difference it finds.
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <typeinfo>

#include "bar/BarManager.h"
#include "dispatch/AppWorkers.h"
#include "scenario/Context.h"
#include "switcher/WindowSwitcherController.h"
#include "tracking/CGWindowInfo.h"
#include "tracking/ListedWindow.h"
#include "tracking/WindowAdmission.h"
#include "tracking/WindowStore.h"

namespace qv {

// An application slower than the program's Accessibility time-out answers nothing in time: to the
// program it is one that hangs, rescanned until it answers again.
bool answersInTime(const WorldApplication& a) {
    return a.answers && a.queuedFor + a.latency < WindowStore::kAXMessagingTimeoutSeconds;
}

namespace {

constexpr double kDefaultSettleBound = 120;

// --- settle ---

// The application a queue works for: its worker, or its observer's thread.
std::optional<int32_t> applicationOfQueue(const std::string& label,
                                          const std::vector<WorldApplication>& apps) {
    for (const WorldApplication& app : apps) {
        if (label == AppWorkers::label(app.pid) || label == "AXObserverManager " + std::to_string(app.pid))
            return app.pid;
    }
    return std::nullopt;
}

// What keeps the program from being quiet: the user's held input, and work still to come that is
// not a repeating timer's nor done for an application that does not answer (which the program
// keeps asking until it does).
std::vector<std::string> stillOutstanding(ScenarioContext& ctx, std::optional<double>& next) {
    std::vector<std::string> why;
    for (const std::string& held : ctx.world.heldInput()) why.push_back("the user holds " + held);
    const auto apps = ctx.world.applications();
    next.reset();
    for (const ManualRuntime::Outstanding& work : ctx.runtime.outstandingWork()) {
        auto pid = applicationOfQueue(work.queue, apps);
        const bool excused = pid && std::any_of(apps.begin(), apps.end(), [&](const WorldApplication& a) {
                                 return a.pid == *pid && !answersInTime(a);
                             });
        if (excused) continue;
        if (!next || work.at < *next) next = work.at;
        std::ostringstream text;
        text << (work.parked ? "a wait on " : "work on ") << "\"" << work.queue << "\"";
        if (std::isfinite(work.at)) text << " until " << work.at << " s";
        why.push_back(text.str());
    }
    return why;
}

void settle(ScenarioContext& ctx, double bound) {
    const double until = ctx.runtime.now() + bound;
    while (true) {
        // Badges are polled: a change shows at the next poll. An application's badge goes with its
        // process, and the program launches and quits applications too.
        if (noteProcessesChanged(ctx)) ctx.oracle.badgeChangedAt = ctx.runtime.now();
        const double polled =
            ctx.oracle.badgeChangedAt + BadgeService::kPollInterval + BadgeService::kPollLeeway;
        if (ctx.oracle.badgeChangedAt >= 0 && polled > ctx.runtime.now()) {
            ctx.runtime.advanceTo(polled);
            ctx.settle();
        }
        // Nothing tells that an application answers again: the program finds out when it next
        // asks, on its timer (and once more should the requests it gave up on still be queued).
        noteLagging(ctx);
        const double rechecked =
            ctx.oracle.answeredAgainAt + 2 * WindowStore::kUnansweredRecheckInterval + 0.1;
        if (ctx.oracle.answeredAgainAt >= 0 && rechecked > ctx.runtime.now()) {
            const double waitedFrom = ctx.oracle.answeredAgainAt;
            ctx.runtime.advanceTo(rechecked);
            ctx.settle();
            // The recheck's own requests, queued behind others, may be given up on in turn: the
            // program then asks again on its timer, so the wait starts over from those.
            if (ctx.runtime.now() < until && noteLagging(ctx).empty() &&
                ctx.oracle.answeredAgainAt > waitedFrom)
                continue;
        }
        // An application quick enough to answer in time, but with requests still queued, is
        // waited for: once through them, it answers again.
        std::optional<double> next;
        const auto why = stillOutstanding(ctx, next);
        double drained = 0;
        for (const WorldApplication& a : ctx.world.applications()) {
            if (a.answers && a.latency < WindowStore::kAXMessagingTimeoutSeconds)
                drained = std::max(drained, a.queuedFor);
        }
        if (why.empty() && drained > 0 && ctx.runtime.now() + drained <= until) {
            ctx.runtime.advanceTo(ctx.runtime.now() + drained);
            ctx.settle();
            continue;
        }
        if (why.empty() && !noteProcessesChanged(ctx)) return;
        if (why.empty()) {
            ctx.oracle.badgeChangedAt = ctx.runtime.now();
            continue;
        }
        const bool handsHold = why.front().starts_with("the user holds");
        if (handsHold || !next || !std::isfinite(*next) || *next > until) {
            std::string list;
            for (size_t i = 0; i < std::min<size_t>(why.size(), 6); ++i) list += (i ? "; " : "") + why[i];
            if (why.size() > 6) list += "; and " + std::to_string(why.size() - 6) + " more";
            throw ScenarioFailure("not settled at " + std::to_string(ctx.runtime.now()) + " s: " + list);
        }
        // Work due now whose queue is busy (a parked block) waits for a later instant.
        ctx.runtime.advanceTo(std::max(*next, ctx.runtime.now() + 0.001));
        ctx.settle();
    }
}

// --- bars-show-world ---

// A window the program's own rules give a chip, applied to the world's facts.
bool admitted(ScenarioContext& ctx, const WorldWindow& w, const std::unordered_set<int32_t>& eligible) {
    const CGWindowInfo info{ctx.world.windowListEntry(w.id)};
    if (!listedWindow(w.id, info, eligible, kRescanListTests)) return false;
    AXWindowMetadata metadata{w.title, w.role, w.subrole, w.modal, w.minimized};
    return w.listedByApplication && isDockEligibleAXWindow(metadata);
}

// Where the program's verdict on a window depends on how it first saw it, either verdict holds:
// - a fully transparent window is taken by the start-up scan and when it is created, but a rescan
//   does not add one;
// - an application's Accessibility lists only its windows on shown desktops and its minimised
//   ones: a window first seen elsewhere is taken on the window list's word (a dialog passing for a
//   window) until its desktop is shown.
bool admissionDependsOnPath(ScenarioContext& ctx, const WorldWindow& w, const std::set<uint64_t>& shown) {
    const CGWindowInfo info{ctx.world.windowListEntry(w.id)};
    auto alpha = info.alpha();
    if (alpha && !(*alpha > 0)) return true;
    const bool seen = w.minimized || std::any_of(w.desktops.begin(), w.desktops.end(),
                                                 [&](uint64_t d) { return shown.contains(d); });
    return !seen;
}

struct Differences {
    std::vector<std::string> lines;
    std::string firstKind;
    void add(const std::string& kind, const std::string& line) {
        if (lines.empty()) firstKind = kind;
        lines.push_back(line);
    }
};

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

// One item as it shows a window: its title, minimised state and badge, and whether it is drawn
// focused.
struct ShownWindow {
    std::string title;
    bool minimised = false;
    std::optional<std::string> badge;
    bool focused = false;
    bool grouped = false;
};

std::map<uint32_t, std::vector<ShownWindow>> shownWindows(const std::vector<DisplayItem>& items) {
    std::map<uint32_t, std::vector<ShownWindow>> out;
    for (const DisplayItem& item : items) {
        if (const ChipData* chip = item.chip()) {
            out[chip->id].push_back(
                {chip->windowTitle, chip->isMinimized, chip->badge, chip->isFocused, false});
        } else if (const GroupedChipData* group = item.groupData()) {
            for (uint32_t id : group->windowIDs)
                out[id].push_back({"", false, group->badge, group->isFocused, true});
        }
    }
    return out;
}

void compareItems(const std::vector<DisplayItem>& shown, const std::vector<DisplayItem>& held,
                  const std::string& bar, Differences& diffs) {
    auto text = [](const std::vector<DisplayItem>& items) {
        std::vector<std::string> titles;
        for (const DisplayItem& item : items) {
            std::string t = itemTitle(item);
            const ChipData* chip = item.chip();
            if (chip ? chip->isFocused : item.groupData()->isFocused) t = "> " + t;
            if (chip && chip->isMinimized) t += " (minimised)";
            const auto& badge = chip ? chip->badge : item.groupData()->badge;
            if (badge) t += " [" + *badge + "]";
            titles.push_back(t);
        }
        return quotedList(titles);
    };
    const std::string a = text(shown), b = text(held);
    if (a != b) diffs.add("bar behind its model", "bar " + bar + " shows " + a + ", its model holds " + b);
}

void checkBarsShowWorld(ScenarioContext& ctx) {
    BarManager& bars = ctx.barManager();
    BarViewModel& model = ctx.barViewModel();
    const UserSettingsData settings = *ctx.settings()->data;
    const auto displays = ctx.world.displays();
    const auto apps = ctx.world.applications();
    const auto windows = ctx.world.windows();
    std::vector<RunningApplication> running;
    std::map<int32_t, WorldApplication> appByPID;
    for (const WorldApplication& a : apps) {
        running.push_back({a.pid, a.bundleID, a.name, std::nullopt, a.policy, false, a.frontmost, false});
        appByPID[a.pid] = a;
    }
    const auto eligible = dockEligibleOwnerPIDs(running);
    std::map<uint32_t, const WorldWindow*> byID;
    for (const WorldWindow& w : windows) byID[w.id] = &w;

    std::set<uint64_t> shownDesktops;
    for (const WorldDisplay& d : displays) {
        for (const WorldDesktop& desk : d.desktops) {
            if (desk.active) shownDesktops.insert(desk.id);
        }
    }
    // What the program cannot know yet, so either way holds:
    // - an application that does not answer cannot tell what it changed: the bar keeps what it
    //   last read of its windows (title, minimised state, which are there) until it answers;
    // - a change made without a word (its notification lost) shows once the program has read the
    //   application's window list again (a rescan, a desktop change, a wake);
    // - a window that came into its application's sight without a word (its desktop shown, or
    //   removed under it) keeps the verdict the window list alone gave it until that read.
    // - a window its application's Accessibility has never shown (on desktops not shown since the
    //   program started) cannot be observed: what it does out of sight shows once it is in sight.
    // - the focus, while a window of the frontmost application opened or closed without a word.
    auto lags = [&](int32_t pid) {
        auto it = appByPID.find(pid);
        return it != appByPID.end() && !answersInTime(it->second);
    };
    auto unseen = [&](uint32_t id) {
        if (ctx.oracle.everInSight.contains(id)) return false;
        auto last = ctx.oracle.lastDesktops.find(id);
        return last == ctx.oracle.lastDesktops.end() ||
               std::none_of(last->second.begin(), last->second.end(),
                            [&](uint64_t d) { return shownDesktops.contains(d); });
    };
    // What is in doubt about a window: `presence` (whether it is there, and where), `verdict`
    // (whether its chip is due at all) or `facts` (its title and minimised state).
    using What = OracleNotes::Unannounced::What;
    const WindowStore& store = *model.windowStore();
    auto unannounced = [&](uint32_t id, What asked) {
        auto it = ctx.oracle.unannounced.find(id);
        if (it == ctx.oracle.unannounced.end()) return false;
        const OracleNotes::Unannounced& u = it->second;
        // A rescan tells everything; a wake or a desktop change, which windows are where.
        if (u.scannedSince(store)) return false;
        if (u.what == What::presence && ctx.oracle.refreshes > u.refreshes) return false;
        return u.what == What::facts || asked != What::facts;
    };
    std::optional<uint32_t> focus;
    bool focusUnknown = false;
    for (const WorldApplication& a : apps) {
        if (!a.frontmost) continue;
        focus = a.focusedWindow;
        focusUnknown = !answersInTime(a);
        // A window of it opened or closed without a word may have taken or left the focus.
        for (const auto& [id, u] : ctx.oracle.unannounced) {
            if (u.pid == a.pid && unannounced(id, What::presence)) focusUnknown = true;
        }
    }

    // The window the user brought forward is drawn focused (its group too) while its application,
    // not answering, has yet to come forward: the activation waits behind what it was asked before,
    // and a change of the window it has not announced (a minimise) is not known yet. The focus of
    // the application in front is not drawn meanwhile.
    // A "Move to" waiting its turn behind another brings its window forward only once it begins.
    // The window was there when the user chose it: one its application closed since is still
    // awaited, as that application does not answer and nothing else tells the program it went.
    std::optional<uint32_t> awaitedID = ctx.oracle.awaited;
    if (awaitedID && ctx.barManager().windowMoveQueued(*awaitedID)) awaitedID = ctx.oracle.awaitedBeforeMove;
    std::optional<int32_t> awaitedPID;
    if (auto owner = awaitedID ? ctx.oracle.owners.find(*awaitedID) : ctx.oracle.owners.end();
        owner != ctx.oracle.owners.end() && lags(owner->second))
        awaitedPID = owner->second;

    // Drawn focused on any shown bar: the focus is drawn on every bar at once.
    bool awaitedDrawn = false;
    for (uint64_t desk : awaitedPID ? shownDesktops : std::set<uint64_t>{}) {
        const auto shown = shownWindows(model.displayItems(desk, std::nullopt));
        if (auto it = shown.find(*awaitedID); it != shown.end() && it->second.front().focused)
            awaitedDrawn = true;
    }

    Differences diffs;
    std::set<uint64_t> ordinary;
    int drawnFocused = 0;
    for (const WorldDisplay& d : displays) {
        for (const WorldDesktop& desk : d.desktops) {
            const std::string ref = ctx.desktopReference(desk.id);
            const bool hasBar = bars.panels().contains(desk.id);
            if (desk.fullScreen) {
                if (hasBar)
                    diffs.add("bar on a full-screen desktop",
                              "desktop " + ref + " is full screen but has a bar");
                continue;
            }
            ordinary.insert(desk.id);
            // The system announces no desktop added: its bar comes when it is first shown.
            if (!hasBar && desk.active)
                diffs.add("missing bar", "desktop " + ref + " is shown without a bar");

            const std::vector<DisplayItem> items = model.displayItems(desk.id, std::nullopt);
            const auto shown = shownWindows(items);
            for (const auto& [id, each] : shown) {
                auto it = byID.find(id);
                const std::string chip = "desktop " + ref + " shows a chip of window " + std::to_string(id);
                if (it == byID.end()) {
                    auto owner = ctx.oracle.owners.find(id);
                    const bool ownerLags = owner != ctx.oracle.owners.end() && lags(owner->second);
                    if (!ownerLags && !unannounced(id, What::presence) && !unseen(id))
                        diffs.add("ghost chip", chip + ", which the world no longer holds");
                    continue;
                }
                const WorldWindow& w = *it->second;
                const std::string named = "desktop " + ref + " shows " + inQuotes(w.title);
                if (each.size() > 1)
                    diffs.add("two chips", named + " " + std::to_string(each.size()) + " times");
                if (!w.desktops.contains(desk.id)) {
                    if (!lags(w.pid) && !unannounced(w.id, What::presence) && !unseen(w.id))
                        diffs.add(
                            "chip on another desktop",
                            named + ", which the world holds on desktop(s) " + [&] {
                                std::string s;
                                for (uint64_t x : w.desktops)
                                    s += (s.empty() ? "" : ", ") + ctx.desktopReference(x);
                                return s.empty() ? std::string("none") : s;
                            }());
                    continue;
                }
                if (!admissionDependsOnPath(ctx, w, shownDesktops) && !admitted(ctx, w, eligible) &&
                    !lags(w.pid) && !unannounced(w.id, What::verdict))
                    diffs.add("chip of a window left out", named + ", which the program's rules leave out");
                const ShownWindow& s = each.front();
                const bool stale = lags(w.pid) || unannounced(w.id, What::facts) || unseen(w.id);
                if (!s.grouped && s.title != w.title && !stale)
                    diffs.add("title", named + " as " + inQuotes(s.title));
                if (!s.grouped && s.minimised != w.minimized && !stale)
                    diffs.add("minimised", named + (s.minimised ? " minimised, the world has it shown"
                                                                : " shown, the world has it minimised"));
                const auto app = appByPID.find(w.pid);
                std::optional<std::string> badge;
                if (app != appByPID.end() && app->second.badge && !app->second.badge->empty())
                    badge = app->second.badge;
                if (s.badge != badge)
                    diffs.add("badge", named + " with badge " + (s.badge ? inQuotes(*s.badge) : "none") +
                                           ", the world's is " + (badge ? inQuotes(*badge) : "none"));
                // The focus is looked at where the user sees it: a bar not shown draws the focus it
                // had when it was last shown, and learns the new one when it is shown again.
                const bool focused = focus == w.id && !w.minimized;
                if (s.focused) ++drawnFocused;
                const bool awaiting =
                    awaitedDrawn && (!s.focused || w.id == *awaitedID || (s.grouped && w.pid == *awaitedPID));
                if (desk.active && s.focused != focused && !focusUnknown && !awaiting &&
                    !(s.grouped && !focused && focus && shown.contains(*focus)))
                    diffs.add("focus",
                              named + (s.focused ? " drawn focused, the world's focus is " +
                                                       (focus && byID.contains(*focus)
                                                            ? inQuotes(byID.at(*focus)->title)
                                                            : std::string("none"))
                                                 : " not drawn focused, though it is the focused window"));
            }
            for (const WorldWindow& w : windows) {
                if (!w.desktops.contains(desk.id) || shown.contains(w.id) || lags(w.pid) ||
                    unannounced(w.id, What::verdict) || unseen(w.id))
                    continue;
                if (admissionDependsOnPath(ctx, w, shownDesktops) || !admitted(ctx, w, eligible)) continue;
                diffs.add("missing chip", "desktop " + ref + " has no chip of " + inQuotes(w.title));
            }
            if (auto panel = bars.panels().find(desk.id); panel != bars.panels().end()) {
                const auto& content = panel->second->contentView();
                auto view =
                    content ? std::dynamic_pointer_cast<BarContentView>(content->rootView()) : nullptr;
                if (view) {
                    compareItems(view->shownInputs().items,
                                 model.displayItems(desk.id, view->shownInputs().screenFilter), ref, diffs);
                }
            }
        }
    }
    if (drawnFocused > 1 && !settings.groupWindowsByApp)
        diffs.add("focus", std::to_string(drawnFocused) + " chips are drawn focused");
    // The system announces no desktop removed unless it was shown: its bar goes at the next change
    // it does announce.
    for (const auto& [id, panel] : bars.panels()) {
        auto gone = ctx.oracle.goneDesktops.find(id);
        if (gone != ctx.oracle.goneDesktops.end() && gone->second == ctx.oracle.refreshes) continue;
        if (!ordinary.contains(id))
            diffs.add("extra bar", "a bar stands for desktop " + ctx.desktopReference(id) +
                                       ", which the world holds as no ordinary desktop");
    }
    if (!settings.showOnAllDisplays && !bars.mirrorPanels().empty())
        diffs.add("mirror bars", std::to_string(bars.mirrorPanels().size()) +
                                     " mirror bars stand while showOnAllDisplays is off");
    for (const auto& [key, panel] : bars.mirrorPanels()) {
        const auto& content = panel->contentView();
        auto view = content ? std::dynamic_pointer_cast<BarContentView>(content->rootView()) : nullptr;
        if (view)
            compareItems(view->shownInputs().items, model.displayItems(key.spaceID, key.screenIndex),
                         ctx.desktopReference(key.spaceID) + "@" + std::to_string(key.screenIndex), diffs);
    }
    if (diffs.lines.empty()) return held(ctx);
    std::string text;
    for (const std::string& line : diffs.lines) text += "\n  " + line;
    throw OracleFailure(diffs.firstKind, "the bars do not show the world:" + text);
}

// --- nothing-left-open ---

// The panels that belong to a moment and a place: a menu's, a pop-up's, a list's, the switcher's,
// the launcher's. Bars stay on their desktops, and the settings window and the permissions gate are
// windows like any other.
bool isTransient(const Panel& panel) {
    return !dynamic_cast<const BarPanel*>(&panel) && panel.title() != "quillVorn settings" &&
           panel.title() != "quillVorn Setup";
}

// A bar is made key to switch to its desktop (the window server follows the key window): it takes
// the keys unseen while its display's switch is under way, or one that took that switch's place.
bool onDisplaySwitching(ScenarioContext& ctx, const Panel& panel, const std::vector<WorldDisplay>& displays) {
    const auto w = ctx.world.ourWindow(panel.windowNumber());
    if (!w) return false;
    for (const WorldDisplay& d : displays) {
        const bool holds = std::any_of(d.desktops.begin(), d.desktops.end(),
                                       [&](const WorldDesktop& k) { return w->desktops.contains(k.id); });
        const bool switching = std::any_of(d.desktops.begin(), d.desktops.end(),
                                           [](const WorldDesktop& k) { return k.switchingTo; });
        if (holds && switching) return true;
    }
    return false;
}

void checkNothingLeftOpen(ScenarioContext& ctx) {
    Differences diffs;
    const auto displays = ctx.world.displays();
    const Point pointer = ctx.toScreen(ctx.platform.windowing.mouseLocation());
    // With no display connected the pointer has nowhere to be.
    if (!displays.empty() && std::none_of(displays.begin(), displays.end(),
                                          [&](const WorldDisplay& d) { return d.frame.contains(pointer); }))
        diffs.add("pointer off every display", "the pointer stands at " + std::to_string(pointer.x) + " " +
                                                   std::to_string(pointer.y) + ", on no display");
    auto describe = [](const Panel& p) {
        if (!p.title().empty()) return "the panel " + inQuotes(p.title());
        const std::string type = typeid(p).name();
        const size_t letters = type.find_first_not_of("0123456789N", type.find("qv") + 2);
        return "a panel of ours (" + type.substr(letters == std::string::npos ? 0 : letters) + ")";
    };
    for (const auto& panel : ctx.heldPanels()) {
        if (!panel->isVisible()) continue;
        const bool drawn = ctx.drawnOnScreen(*panel);
        if (isTransient(*panel) && !drawn && panel->alpha() > 0)
            diffs.add("left open", describe(*panel) + " is open over a desktop or display that is not shown");
        // The settings window is an ordinary window: it stays key on its desktop when the user
        // switches away, as any application's does.
        const bool ordinaryWindow = !isTransient(*panel) && !dynamic_cast<const BarPanel*>(panel.get());
        if (panel->isKeyWindow() && !drawn && ctx.world.ourProcessTakesKeys() && !ordinaryWindow &&
            !(!isTransient(*panel) && onDisplaySwitching(ctx, *panel, displays)))
            diffs.add("takes keys unseen", describe(*panel) + " takes the keys while it is not shown");
    }
    if (auto menuWindow = ctx.world.openMenuWindow()) {
        std::shared_ptr<Panel> owner;
        for (const auto& panel : ctx.heldPanels()) {
            if (panel->windowNumber() == *menuWindow) owner = panel;
        }
        if (!owner || !owner->isVisible() || !ctx.drawnOnScreen(*owner)) {
            const auto items = ctx.world.openMenuItems({});
            diffs.add("menu left open", "a menu (" + quotedList(items.value_or(std::vector<std::string>{})) +
                                            ") is open over " + (owner ? describe(*owner) : "a window gone") +
                                            ", which is not shown");
        }
    }
    if (diffs.lines.empty()) return held(ctx);
    std::string text;
    for (const std::string& line : diffs.lines) text += "\n  " + line;
    throw OracleFailure(diffs.firstKind, "something of ours is left open:" + text);
}

// --- untouched ---

void checkUntouched(ScenarioContext& ctx) {
    OracleNotes& notes = ctx.oracle;
    Differences diffs;
    for (const std::string& line : notes.untouchedBroken) diffs.add("touched", line);
    notes.untouchedBroken.clear();
    // What was asked of an application that does not answer is still on its way, and so is a move
    // waiting its turn behind one such.
    std::set<int32_t> waiting;
    for (const WorldApplication& a : ctx.world.applications()) {
        if (!answersInTime(a)) waiting.insert(a.pid);
    }
    std::erase_if(notes.actedOn, [&](uint32_t id) {
        if (ctx.barManager().windowMoveQueued(id)) return false;
        for (const WorldWindow& w : ctx.world.windows()) {
            if (w.id == id) return !waiting.contains(w.pid);
        }
        return true;
    });
    if (diffs.lines.empty()) return held(ctx);
    std::string text;
    for (const std::string& line : diffs.lines) text += "\n  " + line;
    throw OracleFailure(diffs.firstKind, "our process changed windows nobody asked it to:" + text);
}

// --- choice-holds ---

void checkChoiceHolds(ScenarioContext& ctx) {
    const auto& choice = ctx.oracle.choice;
    if (!choice) return held(ctx);
    // A "Move to" waiting its turn behind a move of an application that does not answer is not
    // made yet.
    if (choice->kind == OracleNotes::Choice::Kind::moveTo &&
        ctx.barManager().windowMoveQueued(choice->windowID))
        return held(ctx);
    std::optional<WorldWindow> window;
    for (const WorldWindow& w : ctx.world.windows()) {
        if (w.id == choice->windowID) window = w;
    }
    std::optional<WorldApplication> front, owner;
    for (const WorldApplication& a : ctx.world.applications()) {
        if (a.frontmost) front = a;
        if (window && a.pid == window->pid) owner = a;
    }
    std::string found;
    const std::string named = window ? inQuotes(window->title) : "window " + std::to_string(choice->windowID);
    switch (choice->kind) {
        case OracleNotes::Choice::Kind::bringForward:
            // A close or a quit the user asked before may still land after it: the application
            // carries out what it was sent, and nothing takes it back.
            if (!window) {
                if (!ctx.oracle.closeAsked.contains(choice->windowID)) found = named + " is gone";
            } else if (window->minimized) {
                found = named + " is minimised";
            } else if (!front || front->pid != window->pid) {
                found = (front ? inQuotes(front->name) : std::string("no application")) + " is frontmost";
            } else if (front->focusedWindow != window->id) {
                found =
                    "the focused window of " + inQuotes(front->name) + " is " +
                    (front->focusedWindow ? ctx.windowTitle(*front->focusedWindow).value_or("gone") : "none");
            }
            break;
        case OracleNotes::Choice::Kind::minimise:
            if (window && !window->minimized) found = named + " is not minimised";
            break;
        case OracleNotes::Choice::Kind::close:
            if (window) found = named + " is still open";
            break;
        case OracleNotes::Choice::Kind::moveTo:
            if (window && !window->desktops.contains(choice->desktopID))
                found = named + " is not on desktop " + ctx.desktopReference(choice->desktopID);
            break;
    }
    // An application that does not answer has not yet done what it was asked; one that refuses
    // writes cannot be made to.
    if (found.empty() || (owner && (!answersInTime(*owner) || owner->refusesWrites))) return held(ctx);
    static const char* kinds[] = {"brought forward", "minimised", "closed", "moved"};
    throw OracleFailure("choice", "the user's last choice (" + choice->step + ": " +
                                      kinds[static_cast<int>(choice->kind)] + " " + named +
                                      ") does not hold: " + found);
}

}  // namespace

void addOracleSteps(StepTable& t) {
    using namespace arg;
    t.push_back(step(
        "settle", {{}, {positive("SECONDS")}},
        [](ScenarioContext& ctx, const StepCall& call) {
            settle(ctx, call.count() ? std::min(call.number(0), 3600.0) : kDefaultSettleBound);
        },
        "Moves the clock on until the program is quiet: no request to an application that answers "
        "outstanding, none of the user's input held, and the program's own delays run out; it fails "
        "naming what is still to come after SECONDS (120 unless given)."));
    t.push_back(step(
        "expect bars-show-world", {{}},
        [](ScenarioContext& ctx, const StepCall&) { checkBarsShowWorld(ctx); },
        "The model and every bar agree with the world as it is now, by the program's own rules of "
        "which windows get a chip."));
    t.push_back(step(
        "expect nothing-left-open", {{}},
        [](ScenarioContext& ctx, const StepCall&) { checkNothingLeftOpen(ctx); },
        "No menu, pop-up, tooltip, list or switcher of ours is open over a desktop or display not "
        "shown, no panel not shown takes the keys, and the pointer is on a display."));
    t.push_back(step(
        "expect untouched", {{}}, [](ScenarioContext& ctx, const StepCall&) { checkUntouched(ctx); },
        "Since the last such step, our process moved, resized, minimised, closed or carried only "
        "windows a step of the user acted on, or windows the bar shortens to keep clear of it."));
    t.push_back(step(
        "expect choice-holds", {{}}, [](ScenarioContext& ctx, const StepCall&) { checkChoiceHolds(ctx); },
        "The user's last choice (a window brought forward, minimised, closed or moved to a desktop) "
        "holds, unless a later step changed the matter."));
}

}  // namespace qv
