// What the oracle steps keep of a script as it plays: before each step, the windows it acts on and
// the choice it makes, read from the world and the bars as they stand then; after it, how many
// changes of other applications' windows our process had made by its end.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "bar/BarManager.h"
#include "bar/WindowAvoidanceRules.h"
#include "scenario/Context.h"
#include "switcher/WindowSwitcherController.h"
#include "tracking/WindowStore.h"

namespace qv {

namespace {

// The user's hands.
const std::set<std::string> kUserSteps = {
    "click-chip",
    "right-click-chip",
    "pick-menu",
    "hover-chip",
    "drag-chip",
    "release",
    "move",
    "click",
    "right-click",
    "press",
    "drag",
    "drag-to",
    "scroll",
    "natural-scroll",
    "momentum-scroll",
    "key",
    "key-down",
    "key-up",
    "key-repeat",
    "type",
    "click-switcher",
    "click-close-button",
    "click-switch",
    "click-field",
    "click-side-button",
    "open-settings",
};

// Changes of the world after which the user's last choice no longer has to hold: the window, its
// application, its desktop or the front changed, or what the program may do to it.
const std::set<std::string> kWorldStepsThatUndoChoices = {
    "activate",       "quit",
    "crash",          "unresponsive",
    "close-window",   "minimise",
    "unminimise",     "move-to-desktop",
    "switch-desktop", "remove-desktop",
    "remove-display", "reconnect-display",
    "open-window",    "open-special-window",
    "restart",        "wake",
    "refuse-writes",  "screens",
    "launch",
};

std::string describe(const StepCall& call) {
    std::string line = std::to_string(call.line) + ": " + call.row->name;
    for (const ScenarioToken& t : call.args) line += " " + (t.quoted ? "\"" + t.text + "\"" : t.text);
    return line;
}

// The windows of the chip with that title on a bar, by the bar's model; whether it is a window's
// own chip drawn focused.
struct ChipWindows {
    std::vector<uint32_t> ids;
    bool single = false;
    bool focused = false;
};

std::optional<ChipWindows> chipWindows(ScenarioContext& ctx, const std::string& bar,
                                       const std::string& title) {
    try {
        const ScriptBar script = scriptBar(ctx, bar);
        for (const DisplayItem& item : script.view->shownInputs().items) {
            if (itemTitle(item) != title) continue;
            if (const ChipData* chip = item.chip()) return ChipWindows{{chip->id}, true, chip->isFocused};
            const GroupedChipData& group = *item.groupData();
            return ChipWindows{group.windowIDs, false, group.isFocused};
        }
    } catch (const ScenarioFailure&) {
    }
    return std::nullopt;
}

// Another application's window under a point of the script, and the windows that share an edge
// with it (which a drag of that edge resizes along).
std::vector<uint32_t> windowsAt(ScenarioContext& ctx, Point p) {
    const auto windows = ctx.world.windows();
    std::map<uint32_t, const WorldWindow*> byID;
    for (const WorldWindow& w : windows) byID[w.id] = &w;
    std::vector<uint32_t> out;
    for (uint32_t id : ctx.world.windowOrder()) {
        auto it = byID.find(id);
        if (it == byID.end()) {
            if (auto ours = ctx.world.ourWindow(id); ours && ours->frame.contains(p)) return out;
            continue;
        }
        const WorldWindow& w = *it->second;
        if (!w.onScreen || !w.frame.contains(p)) continue;
        out.push_back(w.id);
        const Rect f = w.frame.insetBy(-1, -1);
        for (const WorldWindow& other : windows) {
            if (other.id != w.id && other.onScreen && f.intersects(other.frame)) out.push_back(other.id);
        }
        return out;
    }
    return out;
}

// The desktop a "Move to" item names: the N-th ordinary desktop of the display it names, or of the
// chip's own display when the menu lists one display.
std::optional<uint64_t> moveTarget(ScenarioContext& ctx, const std::vector<std::string>& titles,
                                   uint32_t window) {
    if (titles.size() < 2 || titles.front() != "Move to" || !titles.back().starts_with("Desktop "))
        return std::nullopt;
    const auto number = parseScenarioNumber(titles.back().substr(8));
    if (!number) return std::nullopt;
    std::optional<WorldWindow> w;
    for (const WorldWindow& each : ctx.world.windows()) {
        if (each.id == window) w = each;
    }
    for (const WorldDisplay& d : ctx.world.displays()) {
        std::string label = titles.size() == 3 ? titles[1] : "";
        label.erase(0, label.find_first_not_of(' '));
        const bool named =
            titles.size() == 3
                ? d.name == label
                : w && std::any_of(d.desktops.begin(), d.desktops.end(),
                                   [&](const WorldDesktop& k) { return w->desktops.contains(k.id); });
        if (!named) continue;
        int n = 0;
        for (const WorldDesktop& k : d.desktops) {
            if (!k.fullScreen && ++n == static_cast<int>(*number)) return k.id;
        }
    }
    return std::nullopt;
}

// The open switcher's windows, and the one selected.
std::shared_ptr<WindowSwitcherController> openSwitcher(ScenarioContext& ctx) {
    const auto& controller = ctx.barManager().windowSwitcher();
    return controller && controller->panel()->isVisible() ? controller : nullptr;
}

// The window the bar's model is bringing forward, on its own word.
std::optional<uint32_t> pendingFocus(ScenarioContext& ctx) {
    try {
        return ctx.barViewModel().pendingFocusedWindowID();
    } catch (const ScenarioFailure&) {
        return std::nullopt;
    }
}

// Whether a window brought forward may go before its activation lands: its application was asked to
// quit, or its close button was pressed. A close whose button was never pressed (its application
// did not answer the finding of it, and the program gave up), or whose press it refused, cannot land.
bool mayGoFirst(ScenarioContext& ctx, uint32_t id) {
    return ctx.oracle.quitAsked.contains(id) ||
           (ctx.oracle.closeAsked.contains(id) && ctx.world.closeButtonPressed(id));
}

void noteUserStep(ScenarioContext& ctx, const StepCall& call) {
    OracleNotes& notes = ctx.oracle;
    const std::string& name = call.row->name;
    std::optional<OracleNotes::Choice> choice;
    const auto windows = ctx.world.windows();
    // A chip of a window gone (one closed without a word) brings nothing forward.
    auto choose = [&](OracleNotes::Choice::Kind kind, uint32_t id, uint64_t desktop = 0) {
        if (std::none_of(windows.begin(), windows.end(), [&](const WorldWindow& w) { return w.id == id; }))
            return;
        choice = OracleNotes::Choice{kind, id, desktop, describe(call)};
        for (const WorldDisplay& d : ctx.world.displays()) {
            choice->switchUnderWay |= std::any_of(d.desktops.begin(), d.desktops.end(),
                                                  [](const WorldDesktop& k) { return k.switchingTo; });
        }
    };
    if (name == "click-chip" || name == "right-click-chip" || name == "drag-chip") {
        if (auto chip = chipWindows(ctx, call.text(0), call.text(1))) {
            notes.actedOn.insert(chip->ids.begin(), chip->ids.end());
            if (name == "right-click-chip") notes.menuWindows = chip->ids;
            // A click on a window's own chip drawn focused minimises it; any other brings it forward.
            if (name == "click-chip" && !chip->ids.empty()) {
                using Kind = OracleNotes::Choice::Kind;
                choose(chip->single && chip->focused ? Kind::minimise : Kind::bringForward,
                       chip->ids.front());
            }
        }
    } else if (name == "pick-menu") {
        const std::vector<std::string> titles = call.texts(0);
        notes.actedOn.insert(notes.menuWindows.begin(), notes.menuWindows.end());
        if (titles.front() == "Show Desktop") {
            for (const WorldWindow& w : windows) notes.actedOn.insert(w.id);
        } else if (titles.back().starts_with("Quit ")) {
            // The chip's windows may be gone already (closed while their application lags): their
            // application is the one asked to quit all the same.
            std::set<int32_t> owners;
            for (uint32_t id : notes.menuWindows) {
                if (auto owner = notes.owners.find(id); owner != notes.owners.end())
                    owners.insert(owner->second);
            }
            for (const WorldWindow& w : windows) {
                if (!owners.contains(w.pid)) continue;
                notes.closeAsked.insert(w.id);
                notes.quitAsked.insert(w.id);
            }
        } else if (notes.menuWindows.size() == 1) {
            const uint32_t id = notes.menuWindows.front();
            using Kind = OracleNotes::Choice::Kind;
            if (titles.back() == "Minimize") choose(Kind::minimise, id);
            if (titles.back() == kCloseWindowMenuTitle) {
                choose(Kind::close, id);
                notes.closeAsked.insert(id);
            }
            if (auto desktop = moveTarget(ctx, titles, id)) choose(Kind::moveTo, id, *desktop);
        }
    } else if (name == "key" || name == "key-down" || name == "key-up" || name == "key-repeat" ||
               name == "type") {
        // Keys act on what is shown: the snap keys on the focused window, the switcher (a quick tap
        // too) on any window of a shown desktop, the minimised ones included.
        for (const WorldWindow& w : windows) {
            if (std::any_of(w.desktops.begin(), w.desktops.end(),
                            [&](uint64_t d) { return notes.shownDesktops.contains(d); }))
                notes.actedOn.insert(w.id);
        }
        for (const WorldApplication& a : ctx.world.applications()) {
            if (a.frontmost && a.focusedWindow) notes.actedOn.insert(*a.focusedWindow);
        }
        notes.actedOn.insert(notes.menuWindows.begin(), notes.menuWindows.end());
        if (auto switcher = openSwitcher(ctx)) {
            for (const SwitcherEntry& e : *switcher->model().entries) notes.actedOn.insert(e.id);
            // Letting go of the switcher's modifier brings the selected window forward.
            const auto chord = parseChord(call.text(0));
            if (name == "key-up" && chord && chord->modifierKey) {
                if (auto entry = switcher->model().selectedEntry())
                    choose(OracleNotes::Choice::Kind::bringForward, entry->id);
            }
        }
    } else if (call.form == 0 && call.count() >= 2 &&
               (name == "click" || name == "right-click" || name == "press" || name == "drag")) {
        for (uint32_t id : windowsAt(ctx, call.point(0))) notes.actedOn.insert(id);
    } else if (name == "click" && call.count() >= 1) {
        // A card of a pop-up or of the switcher, named by the window's title.
        for (const WorldWindow& w : windows) {
            if (w.title == call.text(0)) {
                notes.actedOn.insert(w.id);
                choose(OracleNotes::Choice::Kind::bringForward, w.id);
            }
        }
    }
    notes.choice = choice;
    using Kind = OracleNotes::Choice::Kind;
    // Only another window brought forward replaces the activation waiting; a step that brings
    // nothing forward (a pin, a menu, another window minimised) leaves it, unless it takes the
    // window itself away.
    if (choice && (choice->kind == Kind::bringForward || choice->kind == Kind::moveTo)) {
        notes.awaitedBeforeMove = choice->kind == Kind::moveTo ? notes.awaited : std::nullopt;
        notes.awaited = choice->windowID;
    } else if (notes.awaited &&
               ((choice && choice->windowID == *notes.awaited) || mayGoFirst(ctx, *notes.awaited)))
        notes.awaited.reset();
}

// A window the program started to bring forward by its own pick (a quick Option-Tab's next window,
// seen by the switcher up to a moment after the keys; the launcher's application) is the user's
// choice as well, made by the step that ended the keys.
void notePickedChoice(ScenarioContext& ctx, const StepCall& call) {
    OracleNotes& notes = ctx.oracle;
    const std::optional<uint32_t> pending = pendingFocus(ctx);
    // A window gone (one closed without a word) brings nothing forward.
    const auto windows = ctx.world.windows();
    const bool picked =
        pending && pending != notes.pendingBefore && !(notes.choice && notes.choice->windowID == *pending) &&
        std::any_of(windows.begin(), windows.end(), [&](const WorldWindow& w) { return w.id == *pending; });
    notes.pendingBefore = pending;
    if (!picked) return;
    notes.choice = OracleNotes::Choice{OracleNotes::Choice::Kind::bringForward, *pending, 0, describe(call)};
    for (const WorldDisplay& d : ctx.world.displays()) {
        notes.choice->switchUnderWay |= std::any_of(d.desktops.begin(), d.desktops.end(),
                                                    [](const WorldDesktop& k) { return k.switchingTo; });
    }
    notes.awaited = *pending;
}

const char* effectKind(WorldWindowEffect::Kind kind) {
    switch (kind) {
        case WorldWindowEffect::Kind::framed:
            return "moved or resized";
        case WorldWindowEffect::Kind::minimized:
            return "minimised";
        case WorldWindowEffect::Kind::unminimized:
            return "brought back from the Dock";
        case WorldWindowEffect::Kind::closed:
            return "closed";
        case WorldWindowEffect::Kind::desktops:
            return "carried to another desktop";
    }
    return "changed";
}

std::string effectText(ScenarioContext& ctx, const WorldWindowEffect& e) {
    std::string text = "window " + std::to_string(e.windowID);
    if (auto title = ctx.windowTitle(e.windowID)) text += " \"" + *title + "\"";
    text += std::string(" was ") + effectKind(e.kind);
    if (e.kind == WorldWindowEffect::Kind::framed) text += " to " + rectText(e.after);
    std::ostringstream at;
    at << " at " << e.time << " s";
    return text + at.str();
}

// The window-avoidance rule: a window reaching under a bar is shortened to end one point above it,
// keeping its place and width (or to the shortest it is made), on the display it was on then. The
// frame and display it is measured against are those the window had when the write was sent: a
// slow application may carry it out after the user or the system changed or moved the window, and
// then gives the size written to the window where it is.
bool avoidanceShortening(ScenarioContext& ctx, const WorldWindowEffect& e) {
    const Rect& from = e.asked.isEmpty() ? e.before : e.asked;
    if (e.kind != WorldWindowEffect::Kind::framed || e.before.origin != e.after.origin ||
        std::abs(from.width() - e.after.width()) > 0.01 || e.after.height() >= from.height() ||
        e.display.isEmpty())
        return false;
    const double barTop = e.display.maxY() - barHeight(ctx.barManager().metrics().barSize) - 1;
    return std::abs(from.minY() + e.after.height() - barTop) < 0.01 ||
           std::abs(e.after.height() - kAvoidanceMinimumHeight) < 0.01;
}

bool running(ScenarioContext& ctx) {
    if (!ctx.hasStarted() || ctx.hasQuit()) return false;
    try {
        ctx.mainRuntime();
        return true;
    } catch (const ScenarioFailure&) {
        return false;  // behind the permissions gate
    }
}

const WindowStore& store(ScenarioContext& ctx) {
    return *ctx.barViewModel().windowStore();
}

}  // namespace

bool OracleNotes::Unannounced::scannedSince(const WindowStore& store) const {
    return store.scannedAsOf(pid) > mark;
}

void noteStepAhead(ScenarioContext& ctx, const StepCall& call) {
    OracleNotes& notes = ctx.oracle;
    const std::string& name = call.row->name;
    notes.silentTitles.clear();
    if (running(ctx) && call.count() && call.is(call.count() - 1, "silently")) {
        // The window it changes: by its title before a close, a move or a retitle (and after the
        // retitle by the new one), by the title it opens with.
        notes.silentTitles.push_back(call.text(name == "open-window" ? 1 : 0));
        if (name == "retitle") notes.silentTitles.push_back(call.text(1));
        // A window closed is gone once the step ends: noted now.
        for (const WorldWindow& w : ctx.world.windows()) {
            if (name == "close-window" && w.title == call.text(0))
                notes.unannounced[w.id] = {OracleNotes::Unannounced::What::presence, w.pid, store(ctx).mark(),
                                           notes.refreshes};
        }
    }
    if (name == "badge" || name == "attention") notes.badgeChangedAt = ctx.runtime.now();
    notes.switchOwedBy.reset();
    if (!running(ctx)) return;
    if (const auto& switcher = ctx.barManager().windowSwitcher();
        switcher && switcher->phase() != WindowSwitcherController::Phase::idle) {
        if (auto entry = switcher->model().selectedEntry()) notes.switchOwedBy = entry->pid;
    }
    if (kUserSteps.contains(call.row->name)) {
        noteUserStep(ctx, call);
    } else if (kWorldStepsThatUndoChoices.contains(call.row->name)) {
        ctx.oracle.choice.reset();
        if (name == "activate") ctx.oracle.awaited.reset();
    }
}

bool noteProcessesChanged(ScenarioContext& ctx) {
    std::set<int32_t> now;
    for (const WorldApplication& a : ctx.world.applications()) now.insert(a.pid);
    if (now == ctx.oracle.processes) return false;
    ctx.oracle.processes = std::move(now);
    return true;
}

std::set<int32_t> noteLagging(ScenarioContext& ctx) {
    OracleNotes& notes = ctx.oracle;
    std::set<int32_t> lagging;
    for (const WorldApplication& a : ctx.world.applications()) {
        if (!answersInTime(a)) lagging.insert(a.pid);
    }
    for (int32_t pid : notes.lagging) {
        if (!lagging.contains(pid)) notes.answeredAgainAt = ctx.runtime.now();
    }
    // Requests held past the time-out by those queued before them may come and go between two
    // looks: the application answered again once it got through them.
    for (const WorldApplication& a : ctx.world.applications()) {
        if (a.givenUpThrough <= ctx.runtime.now())
            notes.answeredAgainAt = std::max(notes.answeredAgainAt, a.givenUpThrough);
    }
    notes.lagging = lagging;
    return lagging;
}

void noteStepPlayed(ScenarioContext& ctx, const StepCall& call) {
    OracleNotes& notes = ctx.oracle;
    // The program launches and quits applications too, and their badges go with them.
    if (noteProcessesChanged(ctx)) notes.badgeChangedAt = ctx.runtime.now();
    if (!running(ctx)) return;
    notePickedChoice(ctx, call);
    std::set<uint64_t> shown, desktops;
    const auto displays = ctx.world.displays();
    for (const WorldDisplay& d : displays) {
        for (const WorldDesktop& k : d.desktops) {
            desktops.insert(k.id);
            if (k.active) shown.insert(k.id);
        }
    }
    std::set<uint64_t> goneNow;
    for (uint64_t gone : notes.desktops) {
        if (desktops.contains(gone)) continue;
        notes.goneDesktops.emplace(gone, notes.refreshes);
        goneNow.insert(gone);
    }
    notes.desktops = std::move(desktops);
    // A switch under way when the user chose a window may land after it and take its desktop away;
    // or, landing where the frontmost application has no window, bring the application of that
    // desktop's front window forward, as the system does: either is the world's change.
    if (notes.choice && notes.choice->kind == OracleNotes::Choice::Kind::bringForward &&
        shown != notes.shownDesktops) {
        std::optional<int32_t> front;
        for (const WorldApplication& a : ctx.world.applications()) {
            if (a.frontmost) front = a.pid;
        }
        for (const WorldWindow& w : ctx.world.windows()) {
            if (w.id != notes.choice->windowID || w.minimized) continue;
            const bool outOfSight = std::none_of(w.desktops.begin(), w.desktops.end(),
                                                 [&](uint64_t d) { return shown.contains(d); });
            if (outOfSight || (notes.choice->switchUnderWay && front != w.pid)) notes.choice.reset();
            break;
        }
    }
    notes.shownDesktops = shown;
    // Another application come forward gives up an activation still waiting, as the program does;
    // not the one of a switch the step carried out ahead of the choice it made.
    std::optional<int32_t> front;
    for (const WorldApplication& a : ctx.world.applications()) {
        if (a.frontmost) front = a.pid;
    }
    const auto& switcher = ctx.barManager().windowSwitcher();
    const bool switchedFirst = notes.switchOwedBy && notes.switchOwedBy == front && switcher &&
                               switcher->phase() == WindowSwitcherController::Phase::idle;
    if (notes.awaited && front && front != notes.front && !switchedFirst) {
        auto owner = notes.owners.find(*notes.awaited);
        if (owner == notes.owners.end() || owner->second != *front) notes.awaited.reset();
    }
    notes.front = front;
    using What = OracleNotes::Unannounced::What;
    auto displayOf = [&](const std::set<uint64_t>& on) -> std::optional<uint32_t> {
        for (const WorldDisplay& d : displays) {
            for (const WorldDesktop& k : d.desktops) {
                if (on.contains(k.id)) return d.id;
            }
        }
        return std::nullopt;
    };
    const std::set<int32_t> lagging = noteLagging(ctx);
    std::set<int32_t> gettingReady, unheard;
    for (const WorldApplication& a : ctx.world.applications()) {
        if (a.gettingReady) {
            gettingReady.insert(a.pid);
            notes.readySince[a.pid].reset();
        } else if (auto since = notes.readySince.find(a.pid);
                   since != notes.readySince.end() && !since->second) {
            since->second = store(ctx).mark();
        }
        if (!a.announcesNewWindows) unheard.insert(a.pid);
    }
    std::set<uint32_t> seen;
    for (const WorldWindow& w : ctx.world.windows()) {
        const bool silent = std::find(notes.silentTitles.begin(), notes.silentTitles.end(), w.title) !=
                            notes.silentTitles.end();
        if (silent)
            notes.unannounced[w.id] = {call.row->name == "open-window" ? What::presence : What::facts, w.pid,
                                       store(ctx).mark(), notes.refreshes};
        if (silent && call.row->name == "open-window") notes.whereUnheard[w.id] = notes.unannounced[w.id];
        // A desktop removed hands its windows to a neighbour without a word, and a window carried
        // to another desktop of its display (it keeps its frame) says nothing either.
        if (auto last = notes.lastDesktops.find(w.id); last != notes.lastDesktops.end()) {
            const bool handedOn = std::any_of(last->second.begin(), last->second.end(),
                                              [&](uint64_t d) { return goneNow.contains(d); });
            // Carried to another display, its frame changes: a window registered for tells of it,
            // one never in sight cannot. Nor can one whose frame stays, as it already lay on that
            // display while on another's desktop: carried there, or dragged there without moving
            // (held against that display's menu bar).
            const std::string& step = call.row->name;
            const auto lastFrame = notes.lastFrames.find(w.id);
            const bool unmoved = lastFrame != notes.lastFrames.end() && lastFrame->second == w.frame;
            const bool carried =
                last->second != w.desktops &&
                ((step == "move-to-desktop" && (unmoved || displayOf(last->second) == displayOf(w.desktops) ||
                                                !notes.everInSight.contains(w.id))) ||
                 ((step == "drag-to" || step == "drag") && unmoved));
            // A title or minimised state still in doubt stays so: that doubt already covers where
            // the window is, until the next scan.
            auto prior = notes.unannounced.find(w.id);
            const bool factsInDoubt = prior != notes.unannounced.end() && prior->second.what == What::facts &&
                                      !prior->second.scannedSince(store(ctx));
            if ((handedOn || carried) && !factsInDoubt)
                notes.unannounced[w.id] = {What::presence, w.pid, store(ctx).mark(), notes.refreshes};
            if (handedOn || carried)
                notes.whereUnheard[w.id] = {What::presence, w.pid, store(ctx).mark(), notes.refreshes};
        }
        notes.lastDesktops[w.id] = w.desktops;
        notes.lastFrames[w.id] = w.frame;
        notes.owners[w.id] = w.pid;
        // Its application's Accessibility lists it, and the program can register for its
        // notifications, while it is on a shown desktop and the application answers, ready.
        const bool onShownDesktop =
            w.listedByApplication &&
            std::any_of(w.desktops.begin(), w.desktops.end(), [&](uint64_t d) { return shown.contains(d); });
        // The bar hears of windows through its window store's scans only: another part's read (the
        // switcher's, for its cards) tells the store nothing.
        const uint64_t looks = store(ctx).scannedAsOf(w.pid);
        if (onShownDesktop && (lagging.contains(w.pid) || gettingReady.contains(w.pid)))
            notes.awaitingLook[w.id] = looks;
        // Shown while nobody has its application's new windows registered (ready, before the
        // program's next try to watch it): the program learns of it from a read of the list asked
        // since, and since its application got ready (one asked before listed nothing).
        if (onShownDesktop && unheard.contains(w.pid) && !notes.everInSight.contains(w.id)) {
            uint64_t& waits = notes.awaitingLook.try_emplace(w.id, store(ctx).mark()).first->second;
            if (auto since = notes.readySince.find(w.pid); since != notes.readySince.end() && since->second)
                waits = std::max(waits, *since->second);
        }
        const bool inSight = onShownDesktop && !lagging.contains(w.pid) && !gettingReady.contains(w.pid);
        if (!inSight) continue;
        if (auto waits = notes.awaitingLook.find(w.id); waits != notes.awaitingLook.end()) {
            if (looks <= waits->second) continue;
            notes.awaitingLook.erase(waits);
        }
        seen.insert(w.id);
        // Handed onto a shown desktop without a word, it is in sight to the program only once the
        // program looks again (a desktop change, a wake, a scan) while it is still there.
        auto unheard = notes.whereUnheard.find(w.id);
        if (unheard != notes.whereUnheard.end() &&
            (unheard->second.scannedSince(store(ctx)) || notes.refreshes > unheard->second.refreshes))
            notes.whereUnheard.erase(unheard), unheard = notes.whereUnheard.end();
        if (unheard == notes.whereUnheard.end()) notes.everInSight.insert(w.id);
        if (!notes.seenByApplications.contains(w.id) && !notes.unannounced.contains(w.id))
            notes.unannounced[w.id] = {What::verdict, w.pid, store(ctx).mark(), notes.refreshes};
    }
    notes.seenByApplications = std::move(seen);
    notes.silentTitles.clear();

    const auto effects = ctx.world.ourWindowEffects();
    for (size_t i = notes.effectsLookedAt; i < effects.size(); ++i) {
        if (notes.actedOn.contains(effects[i].windowID) || avoidanceShortening(ctx, effects[i])) continue;
        notes.untouchedBroken.push_back(effectText(ctx, effects[i]) + ", during or before " + describe(call) +
                                        ", though no step of the user acted on it");
    }
    notes.effectsLookedAt = effects.size();
}

}  // namespace qv
