/*
 * Implements the simulated desktop: one world of displays, desktops (spaces), applications and
 * windows guarded by the recursive `world_` lock, plus a simulator for each platform service.
 * Every service gets a reference to the desktop, and `platform_` bundles references to all of
 * them. Mutators change the maps under the lock and tell the accessibility simulator in the same
 * step. They then release the lock before posting workspace notifications, activating an
 * application or switching desktops. The application's own process is registered first, so
 * `ownPID_` excludes it from recorded window effects and from deactivation.
 */
#include "sim/SimDesktop.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "dispatch/ManualRuntime.h"
#include "dispatch/RealRuntime.h"
#include "sim/SimAccessibility.h"
#include "sim/SimAppKit.h"
#include "sim/SimApplications.h"
#include "sim/SimCarbon.h"
#include "sim/SimDock.h"
#include "sim/SimEventTaps.h"
#include "sim/SimFileEventStreams.h"
#include "sim/SimFileSystem.h"
#include "sim/SimLaunchServices.h"
#include "sim/SimLoginItems.h"
#include "sim/SimPreferences.h"
#include "sim/SimProcesses.h"
#include "sim/SimScreenCapture.h"
#include "sim/SimServices.h"
#include "sim/SimUpdater.h"
#include "sim/SimWindowServer.h"
#include "sim/SimWindowing.h"

namespace qv {

namespace {

// Builds a deterministic UUID-shaped string from an id and a kind tag, so the same pair always
// yields the same text. The low 12 bits of kind follow the literal 4 in the third group, and the
// low 12 bits of seed follow the literal 8 in the fourth. For example, seed 1 with kind 0xD15
// gives a third group of 4D15, a fourth of 8001, and a last group of 000000002C04 (7919 + 3349 =
// 11268).
std::string makeUUID(uint64_t seed, uint32_t kind) {
    uint64_t h = seed * 0x9E3779B97F4A7C15ull + kind * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-4%03X-8%03X-%012llX", static_cast<unsigned>(h >> 32),
                  static_cast<unsigned>((h >> 16) & 0xFFFF), static_cast<unsigned>(kind & 0xFFF),
                  static_cast<unsigned>(seed & 0xFFF), static_cast<unsigned long long>(seed * 7919 + kind));
    return buf;
}

}  // namespace

// The window server, displays, workspace, system info, file system, login items, processes, launch
// services and windowing simulators are built in the initializer list. The rest are built in the
// body. Each takes the desktop by reference.
SimDesktop::SimDesktop(Runtime& runtime, std::string homeDirectory)
    : runtime_(runtime),
      windowServer_(std::make_unique<SimWindowServer>(*this)),
      displaysService_(std::make_unique<SimDisplays>(*this)),
      workspace_(std::make_unique<SimWorkspace>(*this)),
      system_(std::make_unique<SimSystemInfo>(*this)),
      fileSystem_(std::make_unique<SimFileSystem>(*this, std::move(homeDirectory))),
      loginItems_(std::make_unique<SimLoginItems>(*this)),
      processes_(std::make_unique<SimProcesses>(*this)),
      launchServices_(std::make_unique<SimLaunchServices>(*this)),
      windowing_(std::make_unique<SimWindowing>(*this)) {
    accessibility_ = std::make_unique<SimAccessibility>(*this);
    eventTaps_ = std::make_unique<SimEventTaps>(*this);
    carbon_ = std::make_unique<SimCarbon>(*this);
    applications_ = std::make_unique<SimApplications>(*this);
    dock_ = std::make_unique<SimDock>(*this);
    appKit_ = std::make_unique<SimAppKit>(*this);
    screenCapture_ = std::make_unique<SimScreenCapture>(*this);
    updater_ = std::make_unique<SimUpdater>(*this);
    preferences_ = std::make_unique<SimPreferences>(*this);
    fileEventStreams_ = std::make_unique<SimFileEventStreams>(*this);
    appWorkers_ = std::make_unique<AppWorkers>(runtime_);
    // Built only once every service exists, because each field binds a reference by dereferencing
    // its pointer. The event-taps simulator fills both the eventTaps and events roles, and
    // notifications_ is bound as the member itself.
    platform_ = std::make_unique<Platform>(Platform{
        .runtime = runtime_,
        .appWorkers = *appWorkers_,
        .windowServer = *windowServer_,
        .displays = *displaysService_,
        .workspace = *workspace_,
        .system = *system_,
        .notifications = notifications_,
        .fileSystem = *fileSystem_,
        .loginItems = *loginItems_,
        .processes = *processes_,
        .launchServices = *launchServices_,
        .windowing = *windowing_,
        .accessibility = *accessibility_,
        .dock = *dock_,
        .eventTaps = *eventTaps_,
        .events = *eventTaps_,
        .carbon = *carbon_,
        .application = *appKit_,
        .screenCapture = *screenCapture_,
        .updater = *updater_,
        .preferences = *preferences_,
        .fileEventStreams = *fileEventStreams_,
    });
    // Our own process: an accessory application without windows of its own yet.
    SimApp self;
    // Taking the first pid and advancing the counter means a later launchApp without an explicit
    // pid never reuses ours.
    self.pid = nextPID_++;
    self.bundleID = "com.quillvorn.QuillVorn";
    self.name = "QuillVorn";
    self.policy = ActivationPolicy::accessory;
    ownPID_ = self.pid;
    apps_[self.pid] = self;
    installDesktopHotKeys();
}

SimDesktop::~SimDesktop() {
    // Nothing of ours runs once the services go, whoever still holds its queue: a service's block
    // under way holds the service itself, past its owner's release. What waits on an application's
    // answer ends at once (parked blocks under the virtual clock, timed waits under the real one),
    // so a hung application cannot hold the teardown. Then every queue and run-loop thread stops:
    // the applications' workers drop the requests not started, queues released before us (a worker
    // of an application that ended, a scan) finish what is due, and the others (the services'
    // polls, captures, watches and our own) stop after the block under way.
    auto* manual = dynamic_cast<ManualRuntime*>(&runtime_);
    // At most one of the two finishQueues calls runs, chosen by the runtime's concrete type. The
    // real runtime's queues finish before waiting on the workers' requests under way; the manual
    // runtime's queues finish after.
    if (manual) manual->releaseParkedWork();
    appWorkers_->close();
    if (auto* real = dynamic_cast<RealRuntime*>(&runtime_)) real->finishQueues();
    appWorkers_->waitForRequestsUnderWay();
    if (manual) manual->finishQueues();
    // Pending desktop switches and window relocations are cancelled last, once no queue can run
    // them.
    for (auto& [display, pending] : switches_) pending.work->cancel();
    for (const WorkItemPtr& work : relocations_) work->cancel();
}

uint32_t SimDesktop::addDisplay(std::string name, Rect frame, uint32_t id, std::string uuid) {
    SimDisplay d;
    // An id of 0 asks for the next free one. The counter always moves past the id used: with the
    // counter at 1, adding id 5 sets it to 6, so the next automatic display gets 6.
    d.id = id ? id : nextDisplayID_;
    nextDisplayID_ = std::max(nextDisplayID_, d.id) + 1;
    // An empty uuid is replaced by one derived from the display id, so a display keeps the same
    // uuid across runs.
    d.uuid = uuid.empty() ? makeUUID(d.id, 0xD15) : std::move(uuid);
    d.name = std::move(name);
    d.frame = frame;
    d.screenInstance = 0x5C0000 + d.id;
    giveWallpaper(d);
    displays_.push_back(d);
    postScreenParametersChanged();
    return d.id;
}

// Returns 0 when the display is unknown. Ids come from one counter shared by every display. A
// display's first desktop becomes its active one.
uint64_t SimDesktop::addSpace(uint32_t displayID, int64_t type) {
    auto it = std::find_if(displays_.begin(), displays_.end(),
                           [&](const SimDisplay& d) { return d.id == displayID; });
    if (it == displays_.end()) return 0;
    SimSpace s;
    s.id = nextSpaceID_++;
    s.type = type;
    // Full-screen desktops and regular desktops derive their uuids with different kind tags, so
    // their uuids never coincide for the same id.
    s.uuid = type == kSimSpaceTypeFullScreen ? makeUUID(s.id, 0xF5) : makeUUID(s.id, 0x5A);
    s.displayID = displayID;
    spaces_[s.id] = s;
    it->spaces.push_back(s.id);
    if (it->activeSpace == 0) it->activeSpace = s.id;
    return s.id;
}

void SimDesktop::removeSpace(uint64_t spaceID) {
    // The flags and the application to bring forward are computed under the lock. Activation and
    // the notification happen after the lock scope closes, so they run without world_ held.
    bool switched = false;
    bool switchEnded = false;
    std::optional<int32_t> forward;
    {
        std::lock_guard lock(world_);
        auto sit = spaces_.find(spaceID);
        if (sit == spaces_.end()) return;
        // As Mission Control does: the desktop's windows go to its neighbour on the display (the one
        // before it, else the one after), which the display shows when the removed one was active.
        uint64_t neighbour = 0;
        for (SimDisplay& d : displays_) {
            auto at = std::find(d.spaces.begin(), d.spaces.end(), spaceID);
            if (at == d.spaces.end()) continue;
            neighbour = removalNeighbour(d.spaces, at);
            d.spaces.erase(at);
            if (d.activeSpace == spaceID) {
                // With no regular neighbour, the display falls back to its first remaining
                // desktop, which may be full-screen, or to 0 when none remain. switched is set
                // only when some desktop is left to show.
                d.activeSpace = neighbour ? neighbour : (d.spaces.empty() ? 0 : d.spaces.front());
                switched = d.activeSpace != 0;
            }
            // A switch on its way to the desktop ends where the display is, and is announced there.
            if (auto under = switches_.find(d.id); under != switches_.end() && under->second.target == spaceID) {
                under->second.work->cancel();
                switches_.erase(under);
                switchEnded = true;
            }
        }
        windowsChanged();
        for (auto& [id, w] : windows_) {
            if (!w.spaces.erase(spaceID)) continue;
            // A window that was only on the removed desktop moves to the neighbour. If there is no
            // neighbour, it is left on no desktop at all.
            if (neighbour && w.spaces.empty()) w.spaces.insert(neighbour);
        }
        edgeReservations.erase(spaceID);  // a desktop takes its reservation with it
        spaces_.erase(sit);
        // Its windows may have come onto the desktop shown, or the display may show another.
        accessibility_->shownWindowsChanged();
        if (switched && neighbour) forward = appComingForwardOn(neighbour);
    }
    // No application comes forward when the removed desktop was not the active one or had no
    // regular neighbour.
    if (forward) activateApp(*forward);
    if (switched || switchEnded) postWorkspace(notifications::kWorkspaceActiveSpaceDidChange, 0);
}

// Searches backward from the removed entry, then forward, skipping full-screen and unknown ids,
// and returns 0 if none qualifies. For example, removing X from [A, F(full-screen), X, B] gives A,
// and removing A from [A, F, B] gives B.
uint64_t SimDesktop::removalNeighbour(const std::vector<uint64_t>& spaces,
                                      std::vector<uint64_t>::const_iterator removed) const {
    auto regular = [&](uint64_t id) {
        const SimSpace* s = space(id);
        return s && s->type != kSimSpaceTypeFullScreen;
    };
    // The pre-decrement inside the test reads the element before `it` and stops at begin, so the
    // loop never steps before the first entry.
    for (auto it = removed; it != spaces.begin();) {
        if (regular(*--it)) return *it;
    }
    for (auto it = std::next(removed); it != spaces.end(); ++it) {
        if (regular(*it)) return *it;
    }
    return 0;
}

// Gives every desktop a fresh id from the counter, in ascending order of old id, so all new ids
// exceed all old ones. For example, desktops 1 and 2 with the counter at 3 become 3 and 4, and the
// counter ends at 5.
void SimDesktop::renumberSpaces() {
    std::lock_guard lock(world_);
    std::map<uint64_t, uint64_t> renamed;
    std::map<uint64_t, SimSpace> spaces;
    for (auto& [id, space] : spaces_) {
        space.id = nextSpaceID_++;
        renamed[id] = space.id;
        spaces[space.id] = space;
    }
    spaces_ = std::move(spaces);
    for (SimDisplay& d : displays_) {
        for (uint64_t& s : d.spaces) s = renamed[s];
        // An active desktop of 0 means none and is kept as 0.
        if (d.activeSpace) d.activeSpace = renamed[d.activeSpace];
    }
    windowsChanged();
    for (auto& [id, w] : windows_) {
        std::set<uint64_t> moved;
        for (uint64_t s : w.spaces) {
            // A window's desktop ids that are not known desktops are dropped rather than carried
            // over.
            if (auto it = renamed.find(s); it != renamed.end()) moved.insert(it->second);
        }
        w.spaces = std::move(moved);
    }
    // Edge reservations are keyed by desktop id, and every id has just changed, so all of them are
    // cleared.
    edgeReservations.clear();
}

int32_t SimDesktop::launchApp(SimAppSpec spec) {
    std::unique_lock lock(world_);
    SimApp a;
    // Pid allocation works like display ids: 0 takes the counter, and an explicit pid pushes the
    // counter past it. An existing application with the same pid is overwritten.
    a.pid = spec.pid ? spec.pid : nextPID_;
    nextPID_ = std::max(nextPID_, a.pid) + 1;
    a.bundleID = std::move(spec.bundleID);
    a.name = std::move(spec.name);
    a.bundlePath = std::move(spec.bundlePath);
    // Without a bundle path, one is made from the name, for example "/Applications/Notes.app" for
    // the name Notes.
    if (!a.bundlePath) a.bundlePath = "/Applications/" + a.name + ".app";
    a.policy = spec.policy;
    apps_[a.pid] = a;
    lock.unlock();
    postWorkspace(notifications::kWorkspaceDidLaunchApplication, a.pid);
    return a.pid;
}

void SimDesktop::terminateApp(int32_t pid) {
    endApp(pid, true);
}

void SimDesktop::crashApp(int32_t pid) {
    endApp(pid, false);
}

// announced separates termination from a crash. Only a termination passes the ids of the closed
// windows to the accessibility simulator; a crash passes an empty list. The application's record
// stays in apps_, marked terminated and unlisted, so a second call returns at once.
void SimDesktop::endApp(int32_t pid, bool announced) {
    std::unique_lock lock(world_);
    SimApp* a = app(pid);
    if (!a || a->terminated) return;
    a->terminated = true;
    a->listed = false;
    std::vector<uint32_t> closed;
    for (const auto& [id, w] : windows_) {
        if (w.ownerPID == pid) closed.push_back(id);
    }
    windowsChanged();
    std::erase_if(windows_, [&](const auto& kv) { return kv.second.ownerPID == pid; });
    const bool wasFrontmost = frontmost_ == pid;
    if (wasFrontmost) frontmost_.reset();
    accessibility_->appTerminated(pid, announced ? closed : std::vector<uint32_t>{});
    lock.unlock();
    eventTaps_->applicationEnded(pid);
    postWorkspace(notifications::kWorkspaceDidTerminateApplication, pid);
    // Some application is always active: the window server brings the one behind forward.
    if (!wasFrontmost) return;
    // Runs only when the ended application was frontmost, after its termination has been posted.
    if (auto next = applications_->nextFrontmost(pid)) activateApp(*next);
}

void SimDesktop::activateApp(int32_t pid) {
    std::unique_lock lock(world_);
    SimApp* a = app(pid);
    // Unknown, ended or already frontmost applications change nothing and post nothing.
    if (!a || a->terminated || frontmost_ == pid) return;
    std::optional<int32_t> previous = frontmost_;
    frontmost_ = pid;
    a->hidden = false;
    applications_->noteActivated(pid);
    accessibility_->appActivated(pid, previous);
    // The desktop to follow is worked out while the lock is held, but the switch happens last,
    // after the activation has been posted.
    const std::optional<uint64_t> follow = desktopBroughtForwardBy(pid);
    lock.unlock();
    // One application is active at a time: ours stops being it, whoever brought the other forward.
    // Asked from another thread, our application learns it on its main thread, as AppKit tells it.
    if (pid != ownPID_) {
        if (runtime_.mainQueue()->isCurrent()) {
            windowing_->deactivate();
        } else {
            runtime_.mainQueue()->async([this] {
                std::unique_lock world(world_);
                // Checked when the block runs, not when it was queued: if our application became
                // frontmost again meanwhile, it is not deactivated.
                const bool stillBehind = frontmost_ != ownPID_;
                world.unlock();
                if (stillBehind) windowing_->deactivate();
            });
        }
    }
    postWorkspace(notifications::kWorkspaceDidActivateApplication, pid);
    if (follow) switchToSpace(*follow);
}

void SimDesktop::bringAppForward(int32_t pid, bool allWindows) {
    {
        std::lock_guard lock(world_);
        const SimApp* a = app(pid);
        if (!a || a->terminated) return;
        std::vector<const SimWindow*> shown;
        for (const auto& [id, w] : windows_) {
            // Only windows the user could see count: not minimized, ordered in, and on some
            // display's active desktop.
            if (w.ownerPID == pid && !w.minimized && w.orderedIn &&
                std::any_of(w.spaces.begin(), w.spaces.end(), [&](uint64_t s) { return isActiveSpace(s); }))
                shown.push_back(&w);
        }
        // Back to front, so that the windows keep their order among themselves.
        std::sort(shown.begin(), shown.end(),
                  [](const SimWindow* x, const SimWindow* y) { return x->z < y->z; });
        // Keeps only the last window, the one with the highest z, which is already frontmost among
        // this application's shown windows.
        if (!allWindows && shown.size() > 1) shown.erase(shown.begin(), shown.end() - 1);
        std::vector<uint32_t> ids;
        for (const SimWindow* w : shown) ids.push_back(w->id);
        for (uint32_t id : ids) raiseWindow(id);
    }
    // Activation happens after the lock scope, as in focusWindow.
    activateApp(pid);
}

uint32_t SimDesktop::openWindow(SimWindowSpec spec) {
    std::lock_guard lock(world_);
    SimWindow w;
    // Window ids are allocated like pids and display ids.
    w.id = spec.id ? spec.id : nextWindowID_;
    nextWindowID_ = std::max(nextWindowID_, w.id) + 1;
    w.ownerPID = spec.pid;
    w.title = std::move(spec.title);
    w.frame = spec.frame;
    w.layer = spec.layer;
    w.alpha = spec.alpha;
    w.minimized = spec.minimized;
    w.parent = spec.parent;
    w.role = std::move(spec.role);
    w.subrole = std::move(spec.subrole);
    w.modal = spec.modal;
    w.inAXWindowList = spec.inAXWindowList;
    // An explicit space of 0 leaves the window on no desktop. No space at all puts it on the
    // active desktop of the display with the most overlap, or of the primary display.
    if (spec.space) {
        if (*spec.space != 0) w.spaces.insert(*spec.space);
    } else if (const SimDisplay* d = displayContaining(w.frame); d && d->activeSpace) {
        w.spaces.insert(d->activeSpace);
    }
    w.z = nextZ_++;
    // A new window starts frontmost: it takes the next z and records that z as when it was brought
    // forward.
    w.broughtForward = w.z;
    windowsChanged();
    // Reopening an existing id first unindexes the old window, so the index never keeps entries
    // for the replaced one.
    if (auto replaced = windows_.find(w.id); replaced != windows_.end()) unindexWindow(replaced->second);
    windows_[w.id] = w;
    indexWindow(windows_[w.id]);
    accessibility_->windowOpened(windows_[w.id]);
    return w.id;
}

uint32_t SimDesktop::openWindow(int32_t pid, std::string title, uint64_t space, Rect frame,
                                const std::function<void(SimWindowSpec&)>& tweak) {
    SimWindowSpec spec;
    spec.pid = pid;
    spec.title = std::move(title);
    spec.space = space;
    spec.frame = frame;
    // The tweak runs after the defaults are filled in, so it can override any of them, including
    // the desktop.
    if (tweak) tweak(spec);
    return openWindow(std::move(spec));
}

void SimDesktop::closeWindow(uint32_t windowID) {
    std::lock_guard lock(world_);
    windowsChanged();
    auto it = windows_.find(windowID);
    if (it == windows_.end()) return;
    int32_t pid = it->second.ownerPID;
    // The effect is recorded before the erase, because it reads the window's frame.
    noteEffect(it->second, WindowEffect::Kind::closed);
    unindexWindow(it->second);
    windows_.erase(it);
    accessibility_->windowClosed(windowID, pid);
}

void SimDesktop::setWindowFrame(uint32_t windowID, Rect frame, Rect asked, Rect askedOn) {
    std::lock_guard lock(world_);
    if (SimWindow* w = window(windowID)) {
        Rect previous = w->frame;
        w->frame = frame;
        // An effect is recorded only for a real change, but the accessibility simulator hears of
        // every call, even one with an unchanged frame.
        if (previous != frame) noteEffect(*w, WindowEffect::Kind::framed, previous, asked, askedOn);
        accessibility_->windowFrameChanged(*w, previous);
    }
}

void SimDesktop::setWindowTitle(uint32_t windowID, std::string title) {
    std::lock_guard lock(world_);
    // An unchanged title is ignored entirely, with no accessibility event.
    if (SimWindow* w = window(windowID); w && w->title != title) {
        w->title = std::move(title);
        accessibility_->windowTitleChanged(*w);
    }
}

void SimDesktop::setWindowMinimized(uint32_t windowID, bool minimized) {
    std::lock_guard lock(world_);
    if (SimWindow* w = window(windowID); w && w->minimized != minimized) {
        w->minimized = minimized;
        noteEffect(*w, minimized ? WindowEffect::Kind::minimized : WindowEffect::Kind::unminimized);
        accessibility_->windowMinimizedChanged(*w);
    }
}

void SimDesktop::setWindowSpaces(uint32_t windowID, std::set<uint64_t> spaces) {
    std::lock_guard lock(world_);
    // Looked at first through the const lookup: the same desktops change nothing.
    if (const SimWindow* same = std::as_const(*this).window(windowID); !same || same->spaces == spaces)
        return;
    SimWindow* w = window(windowID);
    w->spaces = std::move(spaces);
    noteEffect(*w, WindowEffect::Kind::desktops);
}

void SimDesktop::noteEffect(const SimWindow& w, WindowEffect::Kind kind, Rect before, Rect asked,
                            Rect askedOn) {
    // Only effects on other applications' windows are kept, and only while ourDoing_ is set or
    // while our own grab holds this window.
    if (w.ownerPID == ownPID_) return;
    if (!ourDoing_ && !(grab_ && grab_->ours && grab_->windowID == w.id)) return;
    // A write carried out late is measured where it was sent: the window may have gone to another
    // display meanwhile, or its display may be gone.
    const Rect display = !asked.isEmpty()
                             ? askedOn
                             : displayUnderCentre(kind == WindowEffect::Kind::framed ? before : w.frame);
    // The display rect is empty when no display contains the centre looked at.
    ourWindowEffects.push_back({runtime_.now(), w.id, kind, before, w.frame, display, asked});
}

void SimDesktop::focusWindow(uint32_t windowID) {
    int32_t owner = 0;
    {
        std::lock_guard lock(world_);
        const SimWindow* w = window(windowID);
        if (!w) return;
        owner = w->ownerPID;
        // The window is raised under the lock; its owner is activated after it is released.
        raiseWindow(windowID);
    }
    activateApp(owner);
}

void SimDesktop::silently(const std::function<void()>& change) {
    std::lock_guard lock(world_);
    // Accessibility announcements are off only for the duration of change. change runs with world_
    // held, and the previous setting is restored afterwards.
    const bool announcing = std::exchange(accessibility_->announcing, false);
    change();
    accessibility_->announcing = announcing;
}

void SimDesktop::moveWindowToSpace(uint32_t windowID, uint64_t spaceID) {
    std::lock_guard lock(world_);
    SimWindow* w = window(windowID);
    const SimDisplay* to = displayOfSpace(spaceID);
    if (!w || !to) return;
    // The display a window is on is that of its desktop; its frame may lie off every display
    // (one that went, or moved, left it there).
    const SimDisplay* from = w->spaces.size() == 1 ? displayOfSpace(*w->spaces.begin()) : nullptr;
    if (!from) from = displayContaining(w->frame);
    w->spaces = {spaceID};
    // Carried to another display, it lands on that display, wherever it was: the window server
    // does not leave it where the other display's desktops do not show it.
    if (from && from->id != to->id) setWindowFrame(windowID, placedOnDisplay(w->frame, from->frame, *to));
    accessibility_->windowCarried(*w);
}

void SimDesktop::setEnvironmentVariable(const std::string& name, std::optional<std::string> value) {
    // A missing value removes the variable, so a later lookup returns nullopt.
    if (value) {
        environment_[name] = *value;
    } else {
        environment_.erase(name);
    }
}

std::optional<std::string> SimDesktop::environmentVariable(const std::string& name) const {
    auto it = environment_.find(name);
    if (it == environment_.end()) return std::nullopt;
    return it->second;
}

const SimDisplay* SimDesktop::display(uint32_t id) const {
    for (const SimDisplay& d : displays_) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

const SimDisplay* SimDesktop::primaryDisplay() const {
    for (const SimDisplay& d : displays_) {
        // The primary display is the one whose frame starts at the origin. Without one, the first
        // display added is used, or null when there are none.
        if (d.frame.origin == Point{0, 0}) return &d;
    }
    return displays_.empty() ? nullptr : &displays_.front();
}

const SimDisplay* SimDesktop::displayOfSpace(uint64_t spaceID) const {
    const SimSpace* s = space(spaceID);
    return s ? display(s->displayID) : nullptr;
}

Rect SimDesktop::displayUnderCentre(const Rect& frame) const {
    Rect display;
    for (const SimDisplay& d : displays_) {
        // Displays are scanned to the end, so when frames overlap, the last one containing the
        // centre wins. Without any, an empty Rect is returned.
        if (d.frame.contains(Point{frame.midX(), frame.midY()})) display = d.frame;
    }
    return display;
}

const SimDisplay* SimDesktop::displayContaining(const Rect& frame) const {
    const SimDisplay* best = nullptr;
    double bestArea = 0;
    for (const SimDisplay& d : displays_) {
        double a = d.frame.intersection(frame).area();
        // Only a strictly larger overlap replaces the best, so ties go to the earlier display.
        // With no overlap at all, the primary display is returned, which is null when there are no
        // displays.
        if (a > bestArea) {
            best = &d;
            bestArea = a;
        }
    }
    return best ? best : primaryDisplay();
}

const SimSpace* SimDesktop::space(uint64_t id) const {
    auto it = spaces_.find(id);
    return it == spaces_.end() ? nullptr : &it->second;
}

SimWindow* SimDesktop::window(uint32_t id) {
    // The mutable lookup calls windowsChanged before finding the window, even when the id is
    // unknown; the const overload below does not.
    windowsChanged();
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}
const SimWindow* SimDesktop::window(uint32_t id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}
SimApp* SimDesktop::app(int32_t pid) {
    auto it = apps_.find(pid);
    return it == apps_.end() ? nullptr : &it->second;
}
const SimApp* SimDesktop::app(int32_t pid) const {
    auto it = apps_.find(pid);
    return it == apps_.end() ? nullptr : &it->second;
}

bool SimDesktop::isActiveSpace(uint64_t spaceID) const {
    for (const SimDisplay& d : displays_) {
        if (d.activeSpace == spaceID) return true;
    }
    return false;
}

bool SimDesktop::isOnScreen(const SimWindow& w) const {
    if (w.minimized || !w.orderedIn) return false;
    // The desktops before the owner: most windows listed are on one not shown.
    if (std::none_of(w.spaces.begin(), w.spaces.end(), [&](uint64_t s) { return isActiveSpace(s); }))
        return false;
    const SimApp* a = app(w.ownerPID);
    // A window whose owner is not known counts as not hidden.
    return !a || !a->hidden;
}

double SimDesktop::primaryHeight() const {
    const SimDisplay* p = primaryDisplay();
    return p ? p->frame.maxY() : 0;
}

std::vector<Screen> SimDesktop::screens() const {
    std::vector<Screen> out;
    // With screens marked unavailable, the list is empty even though displays exist.
    if (!screensAvailable_) return out;
    const SimDisplay* primary = primaryDisplay();
    auto add = [&](const SimDisplay& d) {
        Screen s;
        s.instance = d.screenInstance;
        // Frames are converted with flipVertically against the primary display's height, which is
        // 0 with no displays.
        s.frame = flipVertically(d.frame, primaryHeight());
        s.visibleFrame = flipVertically(visibleFrame(d), primaryHeight());
        s.deviceDescription =
            d.reportsScreenNumber
                ? Value::dictionary({{"NSScreenNumber", Value::number(NumberObject::ofUnsigned(d.id))}})
                : Value::dictionary({});
        s.localizedName = d.name;
        s.backingScaleFactor = d.backingScaleFactor;
        out.push_back(std::move(s));
    };
    // The primary display always comes first; the others follow in the order they were added.
    if (primary) add(*primary);
    for (const SimDisplay& d : displays_) {
        if (&d != primary) add(d);
    }
    return out;
}

bool SimDesktop::showsMenuBar(const SimDisplay& d) const {
    // With separate desktops per display, every display shows a menu bar; otherwise only the
    // primary display does.
    return separateSpaces_ || &d == primaryDisplay();
}

Rect SimDesktop::visibleFrame(const SimDisplay& d) const {
    Rect visible = d.frame;
    const double menuBar = showsMenuBar(d) ? kMenuBarHeight : 0;
    // The menu bar is taken off the top: the origin moves down by its height and the height
    // shrinks by the same amount. The Dock's thickness is then taken off one side of the primary
    // display, and only while the Dock is showing.
    visible.origin.y += menuBar;
    visible.size.height -= menuBar;
    if (&d != primaryDisplay() || !dock_->isShowing()) return visible;
    // The Dock stands on the primary display, on the side its preferences name.
    const double thickness = SimDock::kThickness;
    switch (dock_->look().side) {
        case SimDockSide::bottom:
            visible.size.height -= thickness;
            break;
        case SimDockSide::left:
            visible.origin.x += thickness;
            visible.size.width -= thickness;
            break;
        case SimDockSide::right:
            visible.size.width -= thickness;
            break;
    }
    return visible;
}

void SimDesktop::record(std::string name, Value args) {
    // Checked once without the lock so a disabled log costs nothing, then again under the lock
    // before appending. Whether the call came from the main queue is read before locking.
    if (!recordCalls) return;
    bool onMain = runtime_.mainQueue()->isCurrent();
    std::lock_guard lock(world_);
    if (recordCalls) callLog.push_back(SimCall{std::move(name), std::move(args), onMain});
}

std::vector<SimCall> SimDesktop::callsNamed(const std::string& name) const {
    std::lock_guard lock(world_);
    // The matching calls are copied out under the lock, in the order they were recorded.
    std::vector<SimCall> out;
    for (const SimCall& c : callLog) {
        if (c.name == name) out.push_back(c);
    }
    return out;
}

void SimDesktop::terminateOurApplication() {
    // Posted only on our application's own notification centre, not on the workspace one.
    notifications_.post(notifications::kApplicationWillTerminate);
}

void SimDesktop::wake() {
    postWorkspace(notifications::kWorkspaceDidWake, 0);
}

void SimDesktop::postWorkspace(const char* name, int32_t pid) {
    // A pid of 0 sends an empty info value; any other pid is sent under the workspace application
    // key.
    Value info =
        pid ? Value::dictionary({{notifications::kWorkspaceApplicationKey, Value::number(pid)}}) : Value();
    workspaceNotifications_.post(name, info);
}

}  // namespace qv
