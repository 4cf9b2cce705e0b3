// The explorer's generator: the world a seed builds, and the actions of the world and the clock it
// plays on it, each chosen among those the world and the bars allow at that moment (the user's
// actions are in ExploreGeneratorUser.cpp).
#include "scenario/ExploreGenerator.h"

#include <algorithm>
#include <cmath>

#include "scenario/Context.h"
#include "scenario/ExploreSnapshot.h"

namespace qv {

using explore::append;
using explore::join;
using explore::kApps;
using explore::number;
using explore::PoolApp;
using explore::Snapshot;

namespace {

// The size of a display, as world() adds it and as a moved display takes it on.
struct DisplaySize {
    int width, height;
};
// Each display in world() and each move-display in worldAction() picks one of these sizes.
const std::vector<DisplaySize> kSizes = {{1440, 900}, {1920, 1080}, {2560, 1440}, {1280, 800}, {1680, 1050}};
// Display names by index. world() makes 1 + weighted({5, 3, 2}) displays and indexes this list
// with each of them, so it needs at least as many names as that can give.
const std::vector<std::string> kDisplayNames = {"Main", "Side", "Top"};

}  // namespace

// Walks the text one character at a time and puts a backslash before each double quote and each
// backslash, so a"b\c comes back as "a\"b\\c". The result is always wrapped in double quotes.
std::string scriptWord(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// --- The world ---

ExploreGenerator::ExploreGenerator(uint64_t seed, int actions) : random_(seed), actions_(actions) {}

// titles_ is raised before it is read, so the first title ends in 1 and no two titles from one
// generator share a number. The six weights add up to 100, so a short name comes 40 times in 100
// and a title with a quote and a backslash comes 3 times in 100; scriptWord must escape the last
// kind.
std::string ExploreGenerator::freshTitle() {
    const std::string n = std::to_string(++titles_);
    switch (random_.weighted({40, 12, 15, 15, 15, 3})) {
        case 0:
            return random_.pick(std::vector<std::string>{"Doc", "Notes", "Inbox", "Untitled", "Draft"}) +
                   " " + n;
        case 1: {
            std::string t =
                "Quarterly planning " + n + " — draft with comments and tracked changes from the review";
            // Four in ten long titles grow longer still.
            if (random_.chance(40)) t += " meeting, the budget tables and every appendix the team sent back";
            return t;
        }
        case 2:
            return random_.pick(std::vector<std::string>{"מסמך", "تقرير", "ملاحظات"}) + " " + n;
        case 3:
            return random_.pick(std::vector<std::string>{"🎵 Playlist", "📁 Files", "✅ Tasks", "🌍 Map"}) + " " +
                   n;
        case 4:
            return "build " + n + " — zsh";
        default:
            return "Quote \"" + n + "\" \\ back";
    }
}

// Emits lines in a fixed order: displays and their desktops, full-screen desktops, settings and
// appearance, each app's launch and windows, windows on the full-screen desktops, a pinned app, an
// activation, then start and a first advance. Each choice is drawn from random_, so the seed
// decides every line.
ScriptLines ExploreGenerator::world() {
    ScriptLines lines;
    SeededRandom& r = random_;
    // Displays: the main one at the origin; the others beside it, to the left or above it, where
    // the primary display is not the top-left one.
    const size_t displays = 1 + r.weighted({5, 3, 2});
    // Pairs each display's name with the refs of its ordinary desktops. The refs are numbered
    // across all displays, so 2 desktops on Main and 1 on Side give "1", "2" and "3".
    std::vector<std::pair<std::string, std::vector<std::string>>> desktopsByDisplay;  // refs per display
    int ordinary = 0, fullScreen = 0;
    DisplaySize main = r.pick(kSizes);
    // frames[i] is display i's rectangle. The main display sits at the origin, and every other
    // placement below is measured from it.
    std::vector<Rect> frames = {Rect{0, 0, double(main.width), double(main.height)}};
    for (size_t i = 1; i < displays; ++i) {
        const DisplaySize s = r.pick(kSizes);
        const double w = s.width, h = s.height;
        Rect f;
        // The second display goes right of the main one (0), left of it (1) or above it (2). A
        // third display always lands in the default branch, because 3 + below(2) is 3 or 4.
        switch (i == 1 ? r.below(3) : 3 + r.below(2)) {
            case 0:
                // Right of the main display, shifted down by 0, 100 or 200.
                f = {double(main.width), double(r.below(3)) * 100, w, h};
                break;
            case 1:
                // A negative x puts the whole display left of the origin, shifted up by 0, 100 or
                // 200.
                f = {-w, double(r.below(3)) * -100, w, h};
                break;
            case 2:
                // A y of -h puts the display's bottom edge on the main display's top edge, shifted
                // right by 0, 200 or 400.
                f = {double(r.below(3)) * 200, -h, w, h};
                break;
            default: {
                // Clear of every display placed so far: to the right of them all.
                double right = 0;
                // If main is 1920 wide and the second display sits at 1920 with width 1440, right
                // becomes 3360, so the third display starts at x 3360 and overlaps neither.
                for (const Rect& other : frames) right = std::max(right, other.maxX());
                f = {right, 0, w, h};
            }
        }
        frames.push_back(f);
    }
    for (size_t i = 0; i < displays; ++i) {
        // From 1 to 6 ordinary desktops per display, with fewer desktops more likely.
        const int desktops = static_cast<int>(1 + r.weighted({4, 3, 2, 1, 1, 1}));
        const Rect& f = frames[i];
        lines.push_back(join({"add-display", scriptWord(kDisplayNames[i]), number(f.minX()), number(f.minY()),
                              number(f.width()), number(f.height()), std::to_string(desktops)}));
        std::vector<std::string> refs;
        // ordinary keeps counting across displays, so every desktop ref in the world is unique.
        for (int k = 0; k < desktops; ++k) refs.push_back(std::to_string(++ordinary));
        desktopsByDisplay.emplace_back(kDisplayNames[i], refs);
    }
    std::vector<std::pair<std::string, Rect>> fullScreenDesktops;
    for (size_t i = 0; i < displays; ++i) {
        // Each display has a one-in-four chance of one full-screen desktop. Its ref is F1, F2 and
        // so on, in the order these lines add them. It keeps the whole display frame so a window
        // can fill it later.
        if (!r.chance(25)) continue;
        lines.push_back("add-desktop " + scriptWord(kDisplayNames[i]) + " full-screen");
        fullScreenDesktops.emplace_back("F" + std::to_string(++fullScreen), frames[i]);
    }

    // Settings.
    auto set = [&](const std::string& key, const std::string& value) {
        lines.push_back("set " + key + " " + value);
    };
    set("groupWindowsByApp", r.chance(50) ? "true" : "false");
    set("showChipTitles", r.chance(85) ? "true" : "false");
    if (r.chance(20)) set("showWindowNamesInChips", "false");
    set("barSize", r.pick(std::vector<std::string>{"small", "medium", "large", "xl", "xxl"}));
    set("theme", r.pick(std::vector<std::string>{"frosted", "longhorn", "aero"}));
    if (r.chance(30)) set("showOnAllDisplays", "true");
    if (r.chance(70)) set("windowSwitcherEnabled", "true");
    if (r.chance(50)) set("snapLayoutsEnabled", "true");
    if (r.chance(40)) {
        set("keyboardSnapEnabled", "true");
        set("keyboardSnapModifiers", "6144");
    }
    if (r.chance(40)) set("hideDock", "true");
    if (r.chance(50)) {
        set("hotkeyKeyCode", "49");
        set("hotkeyModifiers", "2048");
    }
    if (r.chance(25)) lines.push_back("appearance dark");
    if (r.chance(15)) lines.push_back("reduce-transparency on");
    if (r.chance(40)) lines.push_back("desktop-shortcuts on");
    if (r.chance(20)) lines.push_back("desktop-switch-duration " + number(r.decimal(0, 1)));

    // Applications and their windows.
    const size_t apps = 2 + r.below(11);
    // This is a working copy, so erasing each app once it is taken means no app is launched twice.
    // The loop also stops if the pool runs dry.
    std::vector<PoolApp> pool = kApps;
    std::vector<std::string> launched;
    for (size_t i = 0; i < apps && !pool.empty(); ++i) {
        // Finder comes first more often than not, as on a Mac.
        const size_t at = i == 0 && r.chance(70) ? 0 : r.below(pool.size());
        const PoolApp app = pool[at];
        pool.erase(pool.begin() + static_cast<long>(at));
        lines.push_back(join({"launch", scriptWord(app.name), app.bundle}));
        if (r.chance(40))
            lines.push_back(join(
                {"install-app", scriptWord(std::string("/Applications/") + app.name + ".app"), app.bundle}));
        launched.push_back(app.name);
        // Sixteen weights give 0 to 15 windows, so an app can start with no window at all.
        const size_t windows = r.weighted({3, 4, 4, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        for (size_t k = 0; k < windows; ++k) {
            // The window's display is uniform, and the desktop is one of that display's ordinary
            // desktops, never a full-screen one.
            const size_t d = r.below(displays);
            const Rect& f = frames[d];
            const std::string& desktop = r.pick(desktopsByDisplay[d].second);
            // The width runs from 300 to 1200 but stays 40 under the display width. The height
            // runs from 200 to 800 but stays 80 under the display height, so a 1280x800 display
            // allows up to 1200x720.
            const double w = std::round(r.decimal(300, std::min(1200.0, f.width() - 40), 0));
            const double h = std::round(r.decimal(200, std::min(800.0, f.height() - 80), 0));
            const double x = f.minX() + std::round(r.decimal(0, f.width() - w, 0));
            // The top starts 25 below the display's top, and the largest offset is height - h -
            // 25, so the bottom edge never passes the display's bottom edge.
            const double y = f.minY() + 25 + std::round(r.decimal(0, f.height() - h - 25, 0));
            lines.push_back(
                join({r.chance(6) ? "open-special-window dialog" : "open-window", scriptWord(app.name),
                      scriptWord(freshTitle()), number(x), number(y), number(w), number(h), desktop}));
        }
    }
    // Each full-screen desktop gets a window 6 times in 10, from a launched app, framed exactly to
    // its display and addressed by its F ref.
    for (const auto& [ref, f] : fullScreenDesktops) {
        if (launched.empty() || !r.chance(60)) continue;
        lines.push_back(
            join({"open-window", scriptWord(r.pick(launched)), scriptWord(freshTitle()), number(f.minX()),
                  number(f.minY()), number(f.width()), number(f.height()), ref}));
    }
    // Pinning needs at least two launched apps. The chosen name is looked up in kApps to find its
    // bundle.
    if (r.chance(30) && launched.size() > 1) {
        const std::string& pinned = r.pick(launched);
        for (const PoolApp& a : kApps) {
            if (pinned == a.name) set("pinnedApps", std::string(a.bundle) + ":1");
        }
    }
    // Makes a random launched app the active one, then starts the program and lets 0.5 to 3 time
    // units pass.
    if (!launched.empty()) lines.push_back("activate " + scriptWord(r.pick(launched)));
    lines.push_back("start");
    lines.push_back("advance " + number(r.decimal(0.5, 3, 1)));
    return lines;
}

// Settles first, then runs a fixed list of checks. next() plays this list as the final action and
// also as a rare random action.
ScriptLines ExploreGenerator::quietChecks() {
    return {"settle",           "expect bars-show-world", "expect nothing-left-open",
            "expect untouched", "expect choice-holds",    "expect main-held-at-most 0"};
}

// --- The world's actions ---

ScriptLines ExploreGenerator::worldAction(ScenarioContext& ctx) {
    // One snapshot serves every case below, so all of the action's choices read the same picture
    // of the world.
    const Snapshot now(ctx);
    SeededRandom& r = random_;
    const auto named = now.namedWindows();
    const auto apps = now.regularApps();
    const auto desktops = now.ordinary(ctx);
    // Called only where an action may run without notice; it adds " silently" 15 times in 100.
    auto silently = [&] { return std::string(r.chance(15) ? " silently" : ""); };
    // Picks uniformly among the named windows that pass fits, and returns null when none pass.
    auto anyWindow = [&](auto&& fits) -> const WorldWindow* {
        std::vector<const WorldWindow*> some;
        for (const WorldWindow* w : named) {
            if (fits(*w)) some.push_back(w);
        }
        return some.empty() ? nullptr : r.pick(some);
    };
    // The window and app are drawn before the case is chosen. When there are none they are null or
    // empty, and the cases that need them return no lines.
    const WorldWindow* window = named.empty() ? nullptr : r.pick(named);
    const std::string app = apps.empty() ? std::string() : r.pick(apps);
    // A frame on a display, and a desktop of it.
    auto place = [&](const Snapshot::Desktop& d) {
        const Rect f = d.display->frame;
        const double w = std::round(r.decimal(300, std::min(1200.0, f.width() - 40), 0));
        const double h = std::round(r.decimal(200, std::min(800.0, f.height() - 80), 0));
        return join({number(f.minX() + std::round(r.decimal(0, f.width() - w, 0))),
                     number(f.minY() + 25 + std::round(r.decimal(0, f.height() - h - 25, 0))), number(w),
                     number(h)});
    };
    // Twenty-four weights: cases 0 to 22, plus the default for index 23. A case whose conditions
    // fail returns nothing, and next() then plays a clock advance instead.
    switch (r.weighted({7, 4, 6, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 2, 1, 1, 1})) {
        case 0:
            if (app.empty() || desktops.empty()) return {};
            {
                const auto& d = r.pick(desktops);
                return {join({"open-window", scriptWord(app), scriptWord(freshTitle()), place(d), d.ref}) +
                        silently()};
            }
        case 1:
            if (!window) return {};
            return {"close-window " + scriptWord(window->title) + silently()};
        case 2: {
            if (!window) return {};
            // Now and then a title that keeps changing, as a download counting up.
            const size_t times = r.chance(30) ? 2 + r.below(8) : 1;
            return retitles(window->id, window->title, times, silently());
        }
        case 3:
            if (!window) return {};
            // Moves x by up to 300 either way and y by up to 200 either way, with y kept at 0 or
            // more.
            return {join({"move-window", scriptWord(window->title),
                          number(window->frame.minX() + r.decimal(-300, 300, 0)),
                          number(std::max(0.0, window->frame.minY() + r.decimal(-200, 200, 0)))}) +
                    silently()};
        case 4:
            if (!window) return {};
            return {join({"resize-window", scriptWord(window->title), number(r.decimal(200, 1400, 0)),
                          number(r.decimal(150, 1000, 0))})};
        case 5:
            // A full-screen window has no minimise button: the system keeps it where it is.
            if (auto* w = anyWindow([&](const WorldWindow& w) {
                    return !w.minimized && std::any_of(desktops.begin(), desktops.end(), [&](const auto& d) {
                               return w.desktops.contains(d.id);
                           });
                }))
                return {"minimise " + scriptWord(w->title)};
            return {};
        case 6:
            if (auto* w = anyWindow([](const WorldWindow& w) { return w.minimized; }))
                return {"unminimise " + scriptWord(w->title)};
            return {};
        case 7: {
            // Empty when every app in kApps is already running.
            const std::string fresh = freshApplication(ctx);
            if (fresh.empty()) return {};
            // A plain launch 8 times in 10. Otherwise the app launches unresponsive, or ready only
            // after 0.5 to 5 time units.
            switch (r.weighted({8, 1, 1})) {
                case 0:
                    return {"launch " + fresh};
                case 1:
                    return {"launch " + fresh + " regular unresponsive"};
                default:
                    return {"launch " + fresh + " regular ready-after " + number(r.decimal(0.5, 5, 1))};
            }
        }
        case 8:
            if (app.empty()) return {};
            // A quit or crash drops the app's scheduled fault ends, so next() never spends a turn
            // on them.
            hungUntil_.erase(app);
            refusingUntil_.erase(app);
            return {"quit " + scriptWord(app)};
        case 9:
            if (app.empty()) return {};
            hungUntil_.erase(app);
            refusingUntil_.erase(app);
            return {"crash " + scriptWord(app)};
        case 10:
            if (app.empty()) return {};
            // Zero latency 3 times in 10; otherwise a latency from 0.01 to 0.5.
            return {"latency " + scriptWord(app) + " " + number(r.chance(30) ? 0 : r.decimal(0.01, 0.5))};
        case 11:
            if (app.empty() || hungUntil_.contains(app)) return {};
            // The hang lasts until action played_ + 1 to played_ + 20. An app already hung is
            // skipped, so it has at most one end pending.
            hungUntil_[app] = played_ + 1 + static_cast<int>(r.below(20));
            return {"unresponsive " + scriptWord(app)};
        case 12:
            if (app.empty() || refusingUntil_.contains(app)) return {};
            // Same scheme as the hang: at most one pending end per app, 1 to 20 actions ahead.
            refusingUntil_[app] = played_ + 1 + static_cast<int>(r.below(20));
            return {"refuse-writes " + scriptWord(app) + " on"};
        case 13:
            // At least one display always stays plugged in. The removed name goes to the back of
            // unplugged_.
            if (now.displays.size() < 2) return {};
            unplugged_.push_back(r.pick(now.displays).name);
            return {"remove-display " + scriptWord(unplugged_.back())};
        case 14: {
            // Drops names at the back whose display is present again, so only a display that is
            // still missing is reconnected, the most recently unplugged first.
            while (!unplugged_.empty() &&
                   std::any_of(now.displays.begin(), now.displays.end(),
                               [&](const WorldDisplay& d) { return d.name == unplugged_.back(); }))
                unplugged_.pop_back();
            if (unplugged_.empty()) return {};
            const std::string name = unplugged_.back();
            unplugged_.pop_back();
            return {"reconnect-display " + scriptWord(name) + " " + std::to_string(1 + r.below(3))};
        }
        case 15: {
            // The primary display never moves. The chosen display goes right of every other
            // display's right edge, moved up or down by up to 300, with a new size from kSizes.
            std::vector<const WorldDisplay*> others;
            for (const WorldDisplay& d : now.displays) {
                if (!d.primary) others.push_back(&d);
            }
            if (others.empty()) return {};
            const WorldDisplay& d = *r.pick(others);
            double right = 0;
            for (const WorldDisplay& o : now.displays) {
                if (o.id != d.id) right = std::max(right, o.frame.maxX());
            }
            const DisplaySize s = r.pick(kSizes);
            return {join({"move-display", scriptWord(d.name), number(right), number(r.decimal(-300, 300, 0)),
                          number(s.width), number(s.height)})};
        }
        case 16:
            // No desktop is added once there are 12 ordinary ones. Two in 10 of the new desktops
            // are full-screen.
            if (desktops.size() >= 12) return {};
            return {"add-desktop " + scriptWord(r.pick(now.displays).name) +
                    (r.chance(20) ? " full-screen" : "")};
        case 17: {
            std::vector<std::string> removable;
            for (const auto& d : desktops) {
                // kin counts this display's ordinary desktops, this one included. A desktop is
                // removable only when kin is 2 or more, so no display loses its last ordinary
                // desktop.
                const auto kin = std::count_if(desktops.begin(), desktops.end(),
                                               [&](const auto& o) { return o.display == d.display; });
                if (kin > 1) removable.push_back(d.ref);
            }
            if (removable.empty()) return {};
            return {"remove-desktop " + r.pick(removable)};
        }
        case 18:
            if (desktops.empty()) return {};
            return {"switch-desktop " + r.pick(desktops).ref};
        case 19:
            // The only case with no condition, so it always yields a line.
            return {"wake"};
        case 20:
            if (app.empty()) return {};
            // The badge is cleared 3 times in 10; otherwise it is a quoted count from 1 to 120.
            return {"badge " + scriptWord(app) + " " +
                    (r.chance(30) ? std::string("none") : scriptWord(std::to_string(1 + r.below(120))))};
        case 21:
            if (app.empty()) return {};
            return {"attention " + scriptWord(app) + (r.chance(50) ? " on" : " off")};
        case 22:
            if (!window || desktops.empty()) return {};
            return {"move-to-desktop " + scriptWord(window->title) + " " + r.pick(desktops).ref};
        default:
            if (app.empty() || desktops.empty()) return {};
            {
                const auto& d = r.pick(desktops);
                return {join({"open-special-window dialog", scriptWord(app), scriptWord(freshTitle()),
                              place(d), d.ref})};
            }
    }
}

// A window retitled `times` times, a moment apart; the next title only while the window still has
// the last one (a write its application carried out late may close it meanwhile).
ScriptLines ExploreGenerator::retitles(uint32_t windowID, const std::string& title, size_t times,
                                       const std::string& quiet) {
    // Always emits one retitle line, even when times is 0 or 1.
    const std::string next = freshTitle();
    ScriptLines lines{"retitle " + scriptWord(title) + " " + scriptWord(next) + quiet};
    if (times < 2) return lines;
    lines.push_back("advance " + number(random_.decimal(0.02, 0.4)));
    // Runs on the next call to next(), after the first lines have been played. The window is found
    // again by id, so the rest goes on only while that window exists and still carries next. Each
    // round passes times - 1, so times 3 gives three retitles over three calls. The continuation
    // captures this, so it must not outlive the generator.
    continuation_ = [this, windowID, next, times, quiet](ScenarioContext& ctx) -> ScriptLines {
        const auto windows = ctx.world.windows();
        const bool still = std::any_of(windows.begin(), windows.end(), [&](const WorldWindow& w) {
            return w.id == windowID && w.title == next;
        });
        return still ? retitles(windowID, next, times - 1, quiet) : ScriptLines{};
    };
    return lines;
}

// --- The run ---

ScriptLines ExploreGenerator::next(ScenarioContext& ctx) {
    if (continuation_) {
        // The continuation is cleared before it is called, so one that sets a new continuation (as
        // retitles does) keeps it. Continuation lines leave played_ unchanged, and an empty result
        // falls through to a fresh action in the same call.
        ScriptLines rest = std::exchange(continuation_, nullptr)(ctx);
        if (!rest.empty()) return rest;
    }
    // With actions_ at 2, the first two calls play actions 1 and 2. The third call finds last
    // true, so it plays only the quiet checks and raises played_ to 3. Every later call returns
    // empty.
    const bool last = played_ >= actions_;
    if (played_ > actions_) return {};
    ++played_;
    ScriptLines lines;
    // The faults the run set itself end on time, and all of them before the last check.
    const auto running = Snapshot(ctx).apps;
    auto runs = [&](const std::string& name) {
        return std::any_of(running.begin(), running.end(),
                           [&](const WorldApplication& a) { return a.name == name; });
    };
    // One at a time: an application answering again may quit on what it catches up on.
    for (auto* faults : {&hungUntil_, &refusingUntil_}) {
        for (auto it = faults->begin(); it != faults->end() && lines.empty();) {
            if (!last && it->second > played_) {
                ++it;
                continue;
            }
            if (runs(it->first))
                lines.push_back((faults == &hungUntil_ ? "unresponsive " : "refuse-writes ") +
                                scriptWord(it->first) + " off");
            it = faults->erase(it);
        }
    }
    // What an application that answers again catches up on changes the world: the action is made
    // once that is played.
    if (!lines.empty()) {
        // Fault-ending lines do not count as an action: played_ goes back, so the next call tries
        // the same action again. On the last action, faults therefore end one per call before the
        // checks run.
        --played_;
        return lines;
    }
    if (last) {
        append(lines, quietChecks());
        return lines;
    }
    // World 40, user 36, clock 20 and quiet checks 4, out of 100.
    switch (random_.weighted({40, 36, 20, 4})) {
        case 0:
            append(lines, worldAction(ctx));
            break;
        case 1:
            append(lines, userAction(ctx));
            break;
        case 2:
            append(lines, clock());
            break;
        default:
            append(lines, quietChecks());
            break;
    }
    // When the chosen action had nothing it could do, time passes instead, so every action yields
    // lines.
    if (lines.empty()) append(lines, clock());
    return lines;
}

ScriptLines ExploreGenerator::clock() {
    // A short step of 0.01 to 0.5 six times in 10, a middling step of 0.5 to 3 three times, a long
    // step of 3 to 10 once.
    switch (random_.weighted({60, 30, 10})) {
        case 0:
            return {"advance " + number(random_.decimal(0.01, 0.5))};
        case 1:
            return {"advance " + number(random_.decimal(0.5, 3))};
        default:
            return {"advance " + number(random_.decimal(3, 10))};
    }
}

// Collects the kApps entries that no running app matches by name. It returns one of them as a
// quoted name followed by its bundle, or an empty string when every app runs.
std::string ExploreGenerator::freshApplication(ScenarioContext& ctx) {
    const Snapshot now(ctx);
    std::vector<const PoolApp*> free;
    for (const PoolApp& a : kApps) {
        if (!std::any_of(now.apps.begin(), now.apps.end(),
                         [&](const WorldApplication& w) { return w.name == a.name; }))
            free.push_back(&a);
    }
    if (free.empty()) return {};
    const PoolApp* app = random_.pick(free);
    return join({scriptWord(app->name), app->bundle});
}

}  // namespace qv
