/*
 * Gathers the windows the switcher lists for the desktop under a point, in two phases. draft reads
 * the window server's list, the active space's windows and the window store's tracked windows. It
 * splits candidates into tracked ones, complete at once, and untracked ones that wait on their
 * owners' Accessibility windows. provisionalSnapshot orders the tracked ones right away. ask
 * gathers the Accessibility windows and the frontmost application's focused window on
 * per-application workers, and complete then admits untracked candidates, updates the recency
 * history and orders the final snapshot. A per-pid icon cache serves both phases and is cleared
 * for terminated applications.
 */
#include "switcher/WindowSwitcherWindowSource.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "switcher/SwitcherRules.h"
#include "tracking/ListedWindow.h"

namespace qv {

namespace {

bool isOnscreen(const CGWindowInfo& info) {
    const Value& v = info.dict[CGWindowKeys::isOnscreen];
    // The flag may arrive as a number object or as a boolean; a missing or other value counts as
    // off screen.
    if (auto n = v.asNumberObject()) return n->boolValue();
    return v.asBool().value_or(false);
}

std::vector<CGWindowInfo> readWindowList(WindowServer& server, uint32_t options) {
    // A failed copy gives an empty list, so callers see no windows rather than an error.
    return windowInfoList(server.copyWindowList(options, 0)).value_or(std::vector<CGWindowInfo>{});
}

// The running applications a snapshot looks at, each asked of the workspace once.
class ApplicationsByPID {
  public:
    explicit ApplicationsByPID(Workspace& workspace) : workspace_(workspace) {}
    // None when no application has the pid.
    const std::shared_ptr<const RunningApplication>& operator()(int32_t pid) {
        // Misses are stored too, as null, so a pid no application has is asked of the workspace
        // only once per snapshot. The returned reference stays valid because unordered_map
        // elements do not move on insert.
        auto it = apps_.find(pid);
        if (it == apps_.end()) {
            auto app = workspace_.runningApplication(pid);
            it =
                apps_
                    .emplace(pid, app ? std::make_shared<const RunningApplication>(std::move(*app)) : nullptr)
                    .first;
        }
        return it->second;
    }

  private:
    Workspace& workspace_;
    std::unordered_map<int32_t, std::shared_ptr<const RunningApplication>> apps_;
};

// One window of a window list: where its facts stand in the list, and its stacking position.
struct KnownWindow {
    uint32_t id = 0;
    size_t at = 0;        // its last entry: a later entry replaces an earlier one
    int stackIndex = -1;  // none: not on screen
};

// The windows of a window list (front to back), sorted by id, each once. The stacking positions
// count the windows in list order, each at its first on-screen entry, whatever their layer.
std::vector<KnownWindow> indexWindowList(const std::vector<CGWindowInfo>& list) {
    struct Entry {
        uint32_t id;
        size_t at;
        bool onscreen;
    };
    std::vector<Entry> entries;
    entries.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        // Entries without a window id are dropped.
        if (auto id = list[i].windowID()) entries.push_back({*id, i, isOnscreen(list[i])});
    }
    // Sorting by id, then by list position, groups each window's entries in list order. The loop
    // below therefore meets the first on-screen entry first and leaves at on the last entry.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.id != b.id ? a.id < b.id : a.at < b.at; });
    constexpr size_t kNone = SIZE_MAX;
    std::vector<KnownWindow> windows;
    std::vector<size_t> stackedAt;  // by window: its first on-screen entry
    windows.reserve(entries.size());
    stackedAt.reserve(entries.size());
    // For a list A(on), B(off), A(on), C(on) at positions 0 to 3: A gets at 2 and stacks at 0, B
    // gets at 1 and no stacking, and C gets at 3 and stacks at 3.
    for (size_t k = 0; k < entries.size();) {
        KnownWindow window{entries[k].id};
        size_t stacked = kNone;
        for (; k < entries.size() && entries[k].id == window.id; ++k) {
            window.at = entries[k].at;
            if (entries[k].onscreen && stacked == kNone) stacked = entries[k].at;
        }
        windows.push_back(window);
        stackedAt.push_back(stacked);
    }
    std::vector<char> stacks(list.size(), 0);
    for (size_t at : stackedAt) {
        if (at != kNone) stacks[at] = 1;
    }
    // Numbering only the marked positions, in list order, gives A stack index 0 and C index 1,
    // while B keeps -1. Repeated entries take no number, so the indexes have no gaps.
    std::vector<int> stackIndexAt(list.size(), -1);
    int next = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (stacks[i]) stackIndexAt[i] = next++;
    }
    for (size_t w = 0; w < windows.size(); ++w) {
        if (stackedAt[w] != kNone) windows[w].stackIndex = stackIndexAt[stackedAt[w]];
    }
    return windows;
}

}  // namespace

// Applications with these bundle identifiers give no switcher candidates.
const std::set<std::string>& WindowSwitcherWindowSource::excludedBundleIDs() {
    static const std::set<std::string> ids = {
        "com.apple.dock",      "com.apple.WindowManager",        "com.apple.controlcenter",
        "com.apple.Spotlight", "com.apple.notificationcenterui", "com.apple.loginwindow",
    };
    return ids;
}

const std::set<std::string>& WindowSwitcherWindowSource::allowedUntrackedSubroles() {
    // Untracked windows with one of these subroles, or with none, pass the Accessibility test in
    // admitUntracked.
    static const std::set<std::string> subroles = {"AXStandardWindow", "AXDialog", "AXFloatingWindow"};
    return subroles;
}

WindowSwitcherWindowSource::WindowSwitcherWindowSource(Platform& platform,
                                                       std::shared_ptr<WindowStore> windowStore)
    : platform_(platform),
      windowStore_(std::move(windowStore)),
      spaces_(platform),
      axGetWindow_(lookUpAXGetWindow(platform.accessibility)) {
    // The cache is this object's own, and the subscription ends with it.
    terminationObserver_ = platform.workspace.notificationCenter().addObserver(
        notifications::kWorkspaceDidTerminateApplication, platform.runtime.mainQueue(),
        [this](const Notification& n) {
            // Dropping the terminated pid's icon keeps a later process with the same pid from
            // being shown the old one.
            if (auto pid = n.userInfo[notifications::kWorkspaceApplicationKey].asNumberObject())
                iconCache_.erase(pid->int32Value());
        });
}

std::optional<Screen> WindowSwitcherWindowSource::screen(Point containingCGPoint) {
    // A pointer on no display (one that went, before the system carries the pointer off it)
    // counts as on the main display, so that the keys the switcher takes always show it.
    std::vector<uint32_t> displays;
    uint32_t display = platform_.displays.mainDisplayID();
    // At most one display is asked for; a non-zero result or an empty answer keeps the main
    // display.
    if (platform_.displays.getDisplaysWithPoint(containingCGPoint, 1, displays) == 0 && !displays.empty())
        display = displays.front();
    const std::vector<Screen> screens = platform_.displays.screens();
    for (const Screen& s : screens) {
        // The screen whose display id matches is used; if none matches, the first screen is used,
        // and no screens at all gives no screen.
        if (SpaceWindows::displayID(s) == display) return s;
    }
    if (screens.empty()) return std::nullopt;
    return screens.front();
}

std::vector<uint32_t> WindowSwitcherWindowSource::currentStackingOrder() {
    std::vector<uint32_t> ids;
    // Only on-screen windows, without desktop elements, in the server's list order; layer 0 keeps
    // only windows at the normal level.
    const auto list = readWindowList(
        platform_.windowServer, windowlist::kOptionOnScreenOnly | windowlist::kOptionExcludeDesktopElements);
    for (const CGWindowInfo& info : list) {
        auto id = info.windowID();
        if (id && info.layer() == 0) ids.push_back(*id);
    }
    return ids;
}

namespace {

std::optional<Value> applicationAttribute(Accessibility& ax, int32_t pid, const char* name) {
    // Each read uses a fresh application element with a bounded messaging timeout, and any error
    // gives none.
    AXElement app = ax.createApplication(pid);
    ax.setMessagingTimeout(app, kAXReadTimeoutSeconds);
    Value value;
    if (ax.copyAttributeValue(app, name, value) != kAXErrorSuccess) return std::nullopt;
    return value;
}

}  // namespace

std::optional<uint32_t> WindowSwitcherWindowSource::readFocusedWindowID(
    Accessibility& ax, const AXGetWindowFunction& axGetWindow, int32_t pid) {
    // None when the application has no focused window, the value is not an element, or the
    // element's window id can't be resolved.
    auto value = applicationAttribute(ax, pid, "AXFocusedWindow");
    if (!value) return std::nullopt;
    auto window = value->asElement();
    if (!window) return std::nullopt;
    return resolveAXWindowID(ax, axGetWindow, *window);
}

std::optional<WindowSwitcherWindowSource::AXWindows> WindowSwitcherWindowSource::copyAXWindows(
    Accessibility& ax, const AXGetWindowFunction& axGetWindow, int32_t pid) {
    AXElement app = ax.createApplication(pid);
    ax.setMessagingTimeout(app, kAXReadTimeoutSeconds);
    // None when the application's window list can't be read. An empty list gives an empty map
    // instead, and admitUntracked then rejects every untracked window of that application.
    auto elements = qv::copyAXWindows(ax, app);
    if (!elements) return std::nullopt;
    AXWindows windows;
    for (const AXElement& element : *elements) {
        // Each element gets its own timeout too, since every attribute read below is a separate
        // message.
        ax.setMessagingTimeout(element, kAXReadTimeoutSeconds);
        // Elements with no resolvable id are left out. Two elements resolving to one id share a
        // slot, and the later element's attributes win.
        auto id = resolveAXWindowID(ax, axGetWindow, element);
        if (!id) continue;
        AXWindowMetadata& m = windows[*id];
        m.role = copyAXString(ax, element, "AXRole");
        m.subrole = copyAXString(ax, element, "AXSubrole");
        m.title = copyAXString(ax, element, "AXTitle");
        m.isMinimized = copyAXBool(ax, element, "AXMinimized");
    }
    return windows;
}

void WindowSwitcherWindowSource::focusedWindowID(int32_t pid,
                                                 std::function<void(std::optional<uint32_t>)> done) {
    // Runs the read on the worker for this pid, then hands the result to done.
    platform_.appWorkers.ask(
        pid,
        [ax = &platform_.accessibility, getWindow = axGetWindow_, pid] {
            return readFocusedWindowID(*ax, getWindow, pid);
        },
        std::move(done));
}

std::shared_ptr<const Image> WindowSwitcherWindowSource::icon(const RunningApplication& app) {
    // Icons are cached per pid. A null image is not cached, so it is asked for again next time.
    if (auto it = iconCache_.find(app.processIdentifier); it != iconCache_.end()) return it->second;
    std::shared_ptr<const Image> image = platform_.workspace.runningApplicationIcon(app.processIdentifier);
    // Falls back to the icon of the application's bundle file.
    if (!image && app.bundlePath) image = platform_.workspace.iconForFile(*app.bundlePath);
    if (image) iconCache_[app.processIdentifier] = image;
    return image;
}

std::optional<SwitcherEntry> WindowSwitcherWindowSource::admitUntracked(
    const Draft::Candidate::Untracked& untracked, const std::optional<AXWindows>& axWindows,
    uint32_t connection) {
    const uint32_t id = untracked.id;
    const CGWindowInfo& facts = untracked.facts;
    const RunningApplication& app = *untracked.app;
    const AXWindowMetadata* axInfo = nullptr;
    // With an Accessibility list, the window must be in it, with the window role and an allowed or
    // absent subrole.
    if (axWindows) {
        auto it = axWindows->find(id);
        if (it == axWindows->end()) return std::nullopt;
        axInfo = &it->second;
        if (axInfo->role != "AXWindow") return std::nullopt;
        if (axInfo->subrole && !allowedUntrackedSubroles().contains(*axInfo->subrole)) return std::nullopt;
    } else {
        // Without an Accessibility list only a regular application's top-level windows pass.
        if (app.activationPolicy != ActivationPolicy::regular) return std::nullopt;
        if (spaces_.parentWindowIDs({id}, connection).contains(id)) return std::nullopt;
    }

    SwitcherEntry entry;
    entry.id = id;
    entry.pid = app.processIdentifier;
    entry.appName = windowAppName(facts, app.localizedName, AppNameFallback::runningApplicationFirst);
    if (axInfo && axInfo->title) {
        entry.title = *axInfo->title;
    } else {
        // Without an Accessibility title, the server's window name is used, else an empty title.
        entry.title = facts.windowName().value_or("");
    }
    entry.icon = icon(app);
    // Minimized state comes only from Accessibility; without it the window counts as not
    // minimized.
    entry.isMinimized = axInfo && axInfo->isMinimized ? *axInfo->isMinimized : false;
    entry.isTracked = false;
    return entry;
}

bool WindowSwitcherWindowSource::stillOnDesktop(uint32_t windowID, uint64_t spaceID,
                                                uint32_t connection) const {
    // A window whose spaces can't be read (an empty set) is kept rather than dropped.
    const std::set<uint64_t> spaces = spaces_.spaceIDs(windowID, connection);
    return spaces.empty() || spaces.contains(spaceID);
}

std::optional<WindowSwitcherWindowSource::Draft> WindowSwitcherWindowSource::draft(Point atCGPoint) {
    auto screenUnder = screen(atCGPoint);
    // No screen under the point, or no active space on it, gives no draft.
    if (!screenUnder) return std::nullopt;
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    auto active = spaces_.activeSpace(*screenUnder, connection);
    if (!active) return std::nullopt;
    Draft draft;
    draft.screen = *screenUnder;
    draft.spaceID = active->spaceID;
    const int32_t ownPID = platform_.system.currentProcessID();

    // Every window the server knows, and the stacking position of the on-screen ones (all layers).
    std::vector<CGWindowInfo> list =
        readWindowList(platform_.windowServer, windowlist::kOptionExcludeDesktopElements);
    // All windows are read, not only on-screen ones, so every candidate the space names can find
    // its facts. listed is sorted by id and points into list.
    const std::vector<KnownWindow> listed = indexWindowList(list);
    // A binary search by id in listed. The pointer into list is non-const so that an untracked
    // candidate's facts can be moved out below.
    auto factsOf = [&](uint32_t id) -> CGWindowInfo* {
        auto it = std::lower_bound(listed.begin(), listed.end(), id,
                                   [](const KnownWindow& w, uint32_t i) { return w.id < i; });
        return it != listed.end() && it->id == id ? &list[it->at] : nullptr;
    };
    std::vector<std::pair<uint32_t, int>> stacked;
    stacked.reserve(listed.size());
    for (const KnownWindow& w : listed) {
        if (w.stackIndex >= 0) stacked.emplace_back(w.id, w.stackIndex);
    }
    // listed is sorted by id, so stacked already comes sorted for ofSorted.
    draft.stackIndexByID = StackIndexes::ofSorted(std::move(stacked));

    // A failed space listing gives no desktop candidates, which leaves only windows from the
    // store.
    std::vector<uint32_t> candidates =
        spaces_.windowsOnSpace(draft.spaceID, connection, SpaceWindows::StrayListingEntry::failListing)
            .value_or(std::vector<uint32_t>{});
    // The desktop's list may name a window twice; only its first place counts.
    std::vector<uint32_t> desktopIDs = candidates;
    std::sort(desktopIDs.begin(), desktopIDs.end());
    desktopIDs.erase(std::unique(desktopIDs.begin(), desktopIDs.end()), desktopIDs.end());
    // One flag per distinct id, so a repeated desktop id is taken only at its first place.
    std::vector<char> seen(desktopIDs.size(), 0);
    // Candidates before this index came from the desktop listing; those appended after it come
    // from the store.
    const size_t desktopCount = candidates.size();
    // The store's windows walked once, into a table the candidates look up; ascending ids.
    struct Stored {
        uint32_t id;
        const TrackedWindow* window;
    };
    std::vector<Stored> stored;
    stored.reserve(windowStore_->windows().size());
    for (const auto& [id, w] : windowStore_->windows()) {
        stored.push_back({id, &w});
        // A stored window joins when the store places it on this space, the desktop listing lacks
        // it, and the server does not place it only on other spaces.
        if (w.spaceIDs.contains(draft.spaceID) &&
            !std::binary_search(desktopIDs.begin(), desktopIDs.end(), id) &&
            stillOnDesktop(id, draft.spaceID, connection))
            candidates.push_back(id);
    }
    auto trackedOf = [&](uint32_t id) -> const TrackedWindow* {
        auto it = std::lower_bound(stored.begin(), stored.end(), id,
                                   [](const Stored& w, uint32_t i) { return w.id < i; });
        return it != stored.end() && it->id == id ? it->window : nullptr;
    };

    ApplicationsByPID applications(platform_.workspace);
    draft.candidates.reserve(candidates.size());
    for (size_t k = 0; k < candidates.size(); ++k) {
        const uint32_t id = candidates[k];
        // Store-added candidates skip this check: they were appended only when absent from
        // desktopIDs, and each store id appears once.
        if (k < desktopCount) {
            const auto at = std::lower_bound(desktopIDs.begin(), desktopIDs.end(), id) - desktopIDs.begin();
            if (std::exchange(seen[static_cast<size_t>(at)], 1)) continue;
        }
        const TrackedWindow* tracked = trackedOf(id);
        // A tracked window needs no server facts; its pid, names and state come from the store.
        CGWindowInfo* info = tracked ? nullptr : factsOf(id);
        std::optional<int32_t> pid;
        if (tracked) {
            pid = tracked->pid;
        } else if (info) {
            pid = info->ownerPID();
        }
        // A window with no known pid, or one of the switcher's own process, is never listed.
        if (!pid || *pid == ownPID) continue;
        const std::shared_ptr<const RunningApplication>& app = applications(*pid);
        if (!app || app->isTerminated) continue;
        if (app->bundleIdentifier && excludedBundleIDs().contains(*app->bundleIdentifier)) continue;
        if (tracked) {
            const TrackedWindow& w = *tracked;
            // Tracked windows are complete now, with no Accessibility read.
            draft.candidates.push_back(
                {SwitcherEntry{id, *pid, w.appName, w.windowTitle, icon(*app), w.isMinimized, true},
                 std::nullopt});
            continue;
        }
        if (!info) continue;
        // The window-list tests the store puts a desktop's listing to; its Accessibility windows
        // decide the rest.
        if (!listedWindow(id, *info, {*pid}, kSoleWindowListTests)) continue;
        // Applications whose activation policy is prohibited give no untracked candidates.
        if (app->activationPolicy == ActivationPolicy::prohibited) continue;
        // Each window is a candidate once, so its facts are no longer needed in the list.
        draft.candidates.push_back({SwitcherEntry{}, Draft::Candidate::Untracked{id, std::move(*info), app}});
        // ask fetches the Accessibility windows of these owners.
        draft.axWindowsOf.insert(*pid);
    }

    // ask asks the frontmost application for its focused window; with no frontmost application,
    // frontmostPID stays empty.
    if (auto front = platform_.workspace.frontmostApplication())
        draft.frontmostPID = front->processIdentifier;
    // Both ascending: merged.
    auto& known = draft.knownIDs;
    known.reserve(listed.size() + stored.size());
    for (const KnownWindow& w : listed) known.push_back(w.id);
    const auto middle = static_cast<std::ptrdiff_t>(known.size());
    for (const Stored& w : stored) known.push_back(w.id);
    std::inplace_merge(known.begin(), known.begin() + middle, known.end());
    // For example, listed ids 3 and 5 with stored ids 4 and 5 merge to 3, 4, 5, 5 and leave 3, 4,
    // 5. complete prunes the history to these.
    known.erase(std::unique(known.begin(), known.end()), known.end());
    return draft;
}

std::vector<SwitcherEntry> WindowSwitcherWindowSource::admitted(const Draft& draft, const Answers* answers) {
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    // Stands for an application whose Accessibility windows were not answered, so admitUntracked
    // takes its fallback path.
    const std::optional<AXWindows> unanswered;
    std::vector<SwitcherEntry> entries;
    for (const Draft::Candidate& candidate : draft.candidates) {
        // Tracked candidates pass as drafted. Untracked ones need answers, so provisional
        // snapshots leave them out.
        if (!candidate.untracked) {
            entries.push_back(candidate.tracked);
            continue;
        }
        if (!answers) continue;
        auto axWindows = answers->axWindows.find(candidate.untracked->app->processIdentifier);
        // A pid with no answer, or whose answer is none, is judged without an Accessibility list.
        if (auto entry = admitUntracked(
                *candidate.untracked, axWindows == answers->axWindows.end() ? unanswered : axWindows->second,
                connection))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

SwitcherSnapshot WindowSwitcherWindowSource::assemble(const Draft& draft, std::vector<SwitcherEntry> entries,
                                                      std::optional<uint32_t> focused,
                                                      const WindowRecencyTracker& history) const {
    SwitcherSnapshot snap;
    snap.screen = draft.screen;
    snap.spaceID = draft.spaceID;
    // switcherOrder receives the recency history, the stacking indexes and the focus to order the
    // entries.
    snap.entries = switcherOrder(std::move(entries), history.order(), draft.stackIndexByID, focused);
    // The focused id is kept only if that window is among the entries.
    if (focused && std::any_of(snap.entries.begin(), snap.entries.end(),
                               [&](const SwitcherEntry& e) { return e.id == *focused; }))
        snap.focusedWindowID = focused;
    return snap;
}

SwitcherSnapshot WindowSwitcherWindowSource::provisionalSnapshot(const Draft& draft,
                                                                 std::optional<uint32_t> focusGuess) {
    // Before any answer: only tracked windows, with the caller's guess at the focus.
    return assemble(draft, admitted(draft, nullptr), focusGuess, recency);
}

void WindowSwitcherWindowSource::ask(const Draft& draft, std::function<void(Answers)> done) {
    auto answers = std::make_shared<Answers>();
    // One answer is expected per pid whose Accessibility windows are wanted, plus one for the
    // frontmost focus, even when the frontmost pid is among those pids.
    auto left = std::make_shared<size_t>(draft.axWindowsOf.size() + (draft.frontmostPID ? 1 : 0));
    if (*left == 0) {
        // With nothing to ask, done runs right away, within this call, with empty answers.
        done(Answers{});
        return;
    }
    // Answers arrive on the main queue, one by one; the last one completes the set.
    auto arrived = [answers, left, done = std::move(done)] {
        // The counter and the answers are shared by every callback; whichever brings the count to
        // zero hands the gathered answers to done.
        if (--*left == 0) done(std::move(*answers));
    };
    Accessibility* ax = &platform_.accessibility;
    for (int32_t pid : draft.axWindowsOf) {
        platform_.appWorkers.ask(
            pid, [ax, getWindow = axGetWindow_, pid] { return copyAXWindows(*ax, getWindow, pid); },
            [answers, arrived, pid](std::optional<AXWindows> windows) {
                answers->axWindows[pid] = std::move(windows);
                arrived();
            });
    }
    if (draft.frontmostPID) {
        platform_.appWorkers.ask(
            *draft.frontmostPID,
            [ax, getWindow = axGetWindow_, pid = *draft.frontmostPID] {
                return readFocusedWindowID(*ax, getWindow, pid);
            },
            [answers, arrived](std::optional<uint32_t> focused) {
                answers->focusedWindowID = focused;
                arrived();
            });
    }
}

SwitcherSnapshot WindowSwitcherWindowSource::complete(const Draft& draft, const Answers& answers) {
    std::vector<SwitcherEntry> entries = admitted(draft, &answers);
    // The focus answer is recorded before the emptiness check below, so the stacking order seeds
    // only a history that is still empty after it.
    if (answers.focusedWindowID) recency.record(*answers.focusedWindowID);
    // Only an empty history takes the stacking order, so the list is read only then.
    if (recency.order().empty()) recency.seedIfEmpty(currentStackingOrder());
    // Windows that neither the server nor the store knows any more leave the history.
    recency.prune(draft.knownIDs);
    // With no focus answer, the store's last-seen focus is used if it belongs to the frontmost
    // application.
    const auto focused = answers.focusedWindowID ? answers.focusedWindowID : knownFocus(draft);
    return assemble(draft, std::move(entries), focused, recency);
}

std::optional<uint32_t> WindowSwitcherWindowSource::knownFocus(const Draft& draft) const {
    // A hung application answers nothing; the focus the store last saw in it is still its focus.
    const std::optional<uint32_t> focused = windowStore_->focusedWindowID();
    // Only a tracked candidate of the frontmost application counts, so a store focus on another
    // application or another space is not used.
    if (!focused || !draft.frontmostPID) return std::nullopt;
    const bool ofFrontmost =
        std::any_of(draft.candidates.begin(), draft.candidates.end(), [&](const auto& c) {
            return !c.untracked && c.tracked.id == *focused && c.tracked.pid == *draft.frontmostPID;
        });
    return ofFrontmost ? focused : std::nullopt;
}

}  // namespace qv
