/*
 * Exposes a simulated desktop (SimDesktop) through the WorldDriver interface that scenarios use to
 * build, change and inspect the world, and packages it as a SimBackend. SimWorldDriver forwards
 * each request to the desktop or to one of its parts: accessibility, applications, file system,
 * screen capture, dock, event taps, preferences or updater. Many of its reads take the world's
 * mutex first. Pointer input is first pulled onto the displays by onSomeDisplay, and the driver
 * tracks the buttons, keys and modifiers it has pressed so heldInput can report them. Recorded
 * calls are turned back into script words by argumentWord. makeSimBackend builds a
 * SimulatedBackend, which owns the desktop and a driver that refers to it.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "sim/SimAccessibility.h"
#include "sim/SimAppKit.h"
#include "sim/SimApplications.h"
#include "sim/SimBackend.h"
#include "sim/SimDesktop.h"
#include "sim/SimDock.h"
#include "sim/SimEventTaps.h"
#include "sim/SimFileSystem.h"
#include "sim/SimPreferences.h"
#include "sim/SimProcesses.h"
#include "sim/SimScreenCapture.h"
#include "sim/SimUpdater.h"
#include "sim/SimWindowServer.h"
#include "sim/SimWindowing.h"
#include "sim/WorldDriver.h"

namespace qv {

namespace {

// One argument of a recorded call as a script writes it.
std::string argumentWord(const Value& v) {
    // The forms are tried in a fixed order and the first that matches wins: text, then booleans as
    // "true" or "false", then number objects, UUIDs and the integer widths. Doubles and floats are
    // printed through a number object, so they read as number objects do. Anything else falls back
    // to the value's debug description.
    if (const std::string* text = v.asString()) return *text;
    if (auto flag = v.asBool()) return *flag ? "true" : "false";
    if (auto number = v.asNumberObject()) return number->stringValue();
    if (auto uuid = v.asUUIDString()) return *uuid;
    if (auto n = v.asInt64()) return std::to_string(*n);
    if (auto n = v.asUInt64()) return std::to_string(*n);
    if (auto n = v.asInt32()) return std::to_string(*n);
    if (auto n = v.asUInt32()) return std::to_string(*n);
    if (auto n = v.asDouble()) return NumberObject::ofDouble(*n).stringValue();
    if (auto n = v.asFloat()) return NumberObject::ofDouble(*n).stringValue();
    return v.debugDescription();
}

// Where the user's hand can bring the pointer: the window server keeps it on the displays, so a
// point beyond them stops at the nearest display's edge (reckoned, as the window server does, with
// y down: a frame's far edges lie just outside it).
Point onSomeDisplay(Point p, const std::vector<Screen>& screens, double primaryHeight) {
    // Screen frames and the point are compared in y-down coordinates, flipped about the primary
    // display's height, and the answer is flipped back at the end.
    const Point at = flipVertically(p, primaryHeight);
    std::optional<Point> nearest;
    double best = 0;
    for (const Screen& s : screens) {
        const Rect f = flipVertically(s.frame, primaryHeight);
        // A point already on some display is returned exactly as given, with no rounding from the
        // two flips.
        if (f.contains(at)) return p;
        // The far edge is pulled in by one, so a point at x 1500 beyond a frame spanning x 0 to
        // 1440 lands on 1439, inside the frame. The std::max keeps the upper bound at least the
        // lower one, as std::clamp requires, even for a frame narrower than one point.
        const Point q{std::clamp(at.x, f.minX(), std::max(f.minX(), f.maxX() - 1)),
                      std::clamp(at.y, f.minY(), std::max(f.minY(), f.maxY() - 1))};
        const double distance = std::hypot(q.x - at.x, q.y - at.y);
        // A strict comparison, so when two displays are equally near, the one listed first keeps
        // the point.
        if (!nearest || distance < best) nearest = q, best = distance;
    }
    // With no screens at all, the point passes through unchanged.
    return nearest ? flipVertically(*nearest, primaryHeight) : p;
}

// The simulated world, driven as a scenario drives it.
class SimWorldDriver : public WorldDriver {
  public:
    // Holds only a reference, so the desktop must outlive the driver.
    explicit SimWorldDriver(SimDesktop& sim) : sim_(sim) {}

    // Each display becomes one entry. It is marked primary by comparing its address with
    // primaryDisplay(). Each of its spaces becomes a desktop entry flagged as full screen, as the
    // display's active space, and as the display's switch target. A space the desktop cannot find
    // is reported as not full screen.
    std::vector<WorldDisplay> displays() override {
        std::lock_guard lock(sim_.worldMutex());
        std::vector<WorldDisplay> out;
        const SimDisplay* primary = sim_.primaryDisplay();
        for (const SimDisplay& d : sim_.displays()) {
            WorldDisplay w{d.id, d.name, d.frame, &d == primary, {}};
            for (uint64_t s : d.spaces) {
                const SimSpace* space = sim_.space(s);
                w.desktops.push_back({s, space && space->type == kSimSpaceTypeFullScreen, d.activeSpace == s,
                                      sim_.switchTarget(d.id) == s});
            }
            out.push_back(std::move(w));
        }
        return out;
    }
    // Lists every application except our own process and terminated ones, with their
    // responsiveness and readiness taken from the accessibility layer. The latency, queue and
    // give-up figures are filled in only for applications that have a faults record.
    std::vector<WorldApplication> applications() override {
        std::lock_guard lock(sim_.worldMutex());
        std::vector<WorldApplication> out;
        for (const auto& [pid, a] : sim_.apps()) {
            if (pid == sim_.ownPID() || a.terminated) continue;
            WorldApplication app;
            app.pid = pid;
            app.name = a.name;
            app.bundleID = a.bundleID;
            app.policy = a.policy;
            app.frontmost = sim_.frontmostPID() == pid;
            app.answers = !sim_.accessibility().isHung(pid);
            app.gettingReady = sim_.accessibility().gettingReady(pid);
            app.announcesNewWindows = sim_.accessibility().announcesNewWindows(pid);
            if (const SimAXAppFaults* faults = sim_.accessibility().faultsOf(pid)) {
                app.latency = faults->responseDelay;
                // Time left until the application's accessibility backlog clears, never negative:
                // busy until 12.5 at time 10 gives 2.5, and busy until 9 gives 0.
                app.queuedFor = std::max(0.0, sim_.accessibility().busyUntil(pid) - sim_.runtime().now());
                app.givenUpThrough = sim_.accessibility().givenUpThrough(pid);
                app.refusesWrites = !faults->refusedActions.empty();
            }
            app.badge = a.badgeLabel;
            // A focused window of zero means none, so the field is left unset.
            if (uint32_t focused = sim_.accessibility().focusedWindow(pid)) app.focusedWindow = focused;
            out.push_back(std::move(app));
        }
        return out;
    }
    // Our own process's windows are left out here and in windowsTitled and windowWithID. ourWindow
    // is the counterpart that returns only ours.
    std::vector<WorldWindow> windows() override {
        std::lock_guard lock(sim_.worldMutex());
        std::vector<WorldWindow> out;
        for (const auto& [id, w] : sim_.windows()) {
            if (w.ownerPID == sim_.ownPID()) continue;
            out.push_back(worldWindow(w));
        }
        return out;
    }
    std::vector<WorldWindow> windowsTitled(const std::string& title) override {
        std::lock_guard lock(sim_.worldMutex());
        std::vector<WorldWindow> out;
        for (const auto& [id, w] : sim_.windows()) {
            if (w.ownerPID != sim_.ownPID() && w.title == title) out.push_back(worldWindow(w));
        }
        return out;
    }
    std::optional<WorldWindow> windowWithID(uint32_t windowID) override {
        std::lock_guard lock(sim_.worldMutex());
        // std::as_const selects the desktop's const lookup, so looking a window up cannot change
        // the world.
        const SimWindow* w = std::as_const(sim_).window(windowID);
        if (!w || w->ownerPID == sim_.ownPID()) return std::nullopt;
        return worldWindow(*w);
    }
    // Unlike the other window queries, this does not filter out our own process's windows.
    Value windowListEntry(uint32_t windowID) override {
        std::lock_guard lock(sim_.worldMutex());
        return sim_.windowServer().describe(windowID);
    }
    std::vector<WorldWindowEffect> ourWindowEffects() override {
        std::lock_guard lock(sim_.worldMutex());
        std::vector<WorldWindowEffect> out;
        // Kinds are converted by a plain cast, which relies on the desktop's effect kinds and
        // WorldWindowEffect::Kind having matching values.
        for (const SimDesktop::WindowEffect& e : sim_.ourWindowEffects)
            out.push_back({e.time, e.windowID, static_cast<WorldWindowEffect::Kind>(e.kind), e.before,
                           e.after, e.display, e.asked});
        return out;
    }
    bool closeButtonPressed(uint32_t windowID) override {
        std::lock_guard lock(sim_.worldMutex());
        return sim_.accessibility().closePressed(windowID);
    }
    // Returns only the titles that can be chosen in the open menu: enabled, not a separator, and
    // with an action or a submenu. A path that does not end on a submenu gives an empty list,
    // where openMenuItems gives none.
    std::vector<std::string> openMenuChoices(const std::vector<std::string>& path) override {
        const SimPresentedMenu* open = sim_.windowing().openMenu();
        if (!open) return {};
        const Menu* menu = &open->menu;
        if (!path.empty()) {
            const MenuItem* item = open->menu.find(path);
            menu = item ? item->submenu.get() : nullptr;
        }
        std::vector<std::string> out;
        // The conditional yields a vector by value, a copy of the items when a menu was found. The
        // range-for keeps that copy alive for the whole loop.
        for (const MenuItem& item : menu ? menu->items : std::vector<MenuItem>{}) {
            if (item.enabled && !item.isSeparator && (item.action || item.submenu)) out.push_back(item.title);
        }
        return out;
    }
    std::optional<uint32_t> openMenuWindow() override {
        const SimPresentedMenu* menu = sim_.windowing().openMenu();
        return menu ? std::optional<uint32_t>(menu->windowNumber) : std::nullopt;
    }
    bool ourProcessTakesKeys() override { return sim_.windowing().keyboardOwner() == sim_.ownPID(); }
    // Built from the driver's own record of what it has pressed, not from the desktop: the left
    // button, the right button, keys in ascending code order, then modifiers when any flag is
    // held.
    std::vector<std::string> heldInput() override {
        std::vector<std::string> held;
        if (leftHeld_) held.push_back("the left button");
        if (rightHeld_) held.push_back("the right button");
        for (uint16_t key : heldKeys_) held.push_back("key " + std::to_string(key));
        if (heldModifiers_) held.push_back("modifier keys");
        return held;
    }
    // Accessibility counts the trust prompts; every other permission counts the screen capture
    // prompts.
    int permissionPrompts(Permission permission) override {
        return permission == Permission::accessibility ? sim_.accessibility().trustPromptCount()
                                                       : sim_.screenCapture().promptCount();
    }
    std::vector<std::string> openedURLs() override { return sim_.applications().openedURLs; }
    std::vector<std::string> callNames() override {
        std::lock_guard lock(sim_.worldMutex());
        std::vector<std::string> names;
        for (const SimCall& call : sim_.callLog) names.push_back(call.name);
        return names;
    }
    void setDisplayUUIDReported(uint32_t displayID, bool reported) override {
        sim_.setDisplayUUIDReported(displayID, reported);
    }
    size_t callCount(const std::string& name) override { return sim_.callsNamed(name).size(); }
    // One list per recorded call. An array argument gives one word per item, a single non-null
    // value gives one word, and a null gives an empty list.
    std::vector<std::vector<std::string>> callArguments(const std::string& name) override {
        std::vector<std::vector<std::string>> out;
        for (const SimCall& call : sim_.callsNamed(name)) {
            std::vector<std::string>& words = out.emplace_back();
            if (const Value::Array* items = call.args.asArray()) {
                for (const Value& item : *items) words.push_back(argumentWord(item));
            } else if (!call.args.isNull()) {
                words.push_back(argumentWord(call.args));
            }
        }
        return out;
    }
    int32_t ourProcess() override { return sim_.ownPID(); }
    // The map is ordered by pid, so the last match is the highest pid, which is the newest launch:
    // "Notes" running as 501 and 612 gives 612.
    std::optional<int32_t> processNamed(const std::string& name) override {
        std::lock_guard lock(sim_.worldMutex());
        std::optional<int32_t> last;
        for (const auto& [pid, app] : sim_.apps()) {
            if (app.name == name && pid != sim_.ownPID()) last = pid;  // pids grow with each launch
        }
        return last;
    }

    void buildDemoDesktop() override { qv::buildDemoDesktop(sim_); }
    uint32_t addDisplay(const std::string& name, Rect frame) override { return sim_.addDisplay(name, frame); }
    uint32_t connectDisplay(const std::string& name, Rect frame, int desktops) override {
        return sim_.connectDisplay(name, frame, desktops);
    }
    void removeDisplay(uint32_t displayID) override { sim_.removeDisplay(displayID); }
    // The desktop returns zero when it reconnects nothing, and that becomes none.
    std::optional<uint32_t> reconnectDisplay(const std::string& name, std::optional<Rect> frame,
                                             int desktops) override {
        const uint32_t id = sim_.reconnectDisplay(name, frame, desktops);
        return id ? std::optional<uint32_t>(id) : std::nullopt;
    }
    void moveDisplay(uint32_t displayID, Rect frame) override { sim_.setDisplayFrame(displayID, frame); }
    void setScreensAvailable(bool available) override { sim_.setScreensAvailable(available); }
    void setScreenChangeNotices(int count) override { sim_.screenChangeNotices = count; }
    // The full-screen flag only chooses the space type; the desktop assigns the identifier.
    uint64_t addDesktop(uint32_t displayID, bool fullScreen) override {
        return sim_.addSpace(displayID, fullScreen ? kSimSpaceTypeFullScreen : kSimSpaceTypeOrdinary);
    }
    void removeDesktop(uint64_t desktopID) override { sim_.removeSpace(desktopID); }
    void setDesktopFullScreen(uint64_t desktopID, bool fullScreen) override {
        sim_.setSpaceType(desktopID, fullScreen ? kSimSpaceTypeFullScreen : kSimSpaceTypeOrdinary);
    }
    void switchToDesktop(uint64_t desktopID) override { sim_.switchToSpace(desktopID); }
    void setDesktopSwitchDuration(double seconds) override { sim_.desktopSwitchDuration = seconds; }
    void finishDesktopSwitches() override { sim_.finishDesktopSwitches(); }
    void wake() override { sim_.wake(); }

    int32_t launchApplication(const std::string& name, const std::optional<std::string>& bundleID,
                              ActivationPolicy policy) override {
        return sim_.launchApp(bundleID, name, policy);
    }
    void quitApplication(int32_t pid) override { sim_.terminateApp(pid); }
    void crashApplication(int32_t pid) override { sim_.crashApp(pid); }
    void activateApplication(int32_t pid) override { sim_.bringAppForward(pid); }
    // The accessibility layer is told first. Once the application answers again, the applications
    // layer hands it the input and any request to quit it held while hung.
    void setApplicationUnresponsive(int32_t pid, bool unresponsive) override {
        sim_.accessibility().setUnresponsive(pid, unresponsive);
        if (!unresponsive) sim_.applications().answersAgain(pid);
    }
    void setApplicationLatency(int32_t pid, double seconds) override {
        sim_.accessibility().faults(pid).responseDelay = seconds;
    }
    void setApplicationRefusesWrites(int32_t pid, bool refuses) override {
        std::lock_guard lock(sim_.worldMutex());
        SimAXAppFaults& faults = sim_.accessibility().faults(pid);
        // Refusing blocks a fixed set of accessibility attribute writes and the raise and press
        // actions. Clearing empties both sets.
        if (refuses) {
            faults.refusedWrites = {"AXPosition", "AXSize",          "AXMinimized", "AXMain",
                                    "AXFocused",  "AXFocusedWindow", "AXMainWindow"};
            faults.refusedActions = {"AXRaise", "AXPress"};
        } else {
            faults.refusedWrites.clear();
            faults.refusedActions.clear();
        }
    }
    void setApplicationReadyAfter(int32_t pid, double seconds) override {
        // Stored as an absolute time: asked at 100 with 5 seconds, the application is ready at
        // 105.
        sim_.accessibility().faults(pid).readyAt = sim_.runtime().now() + seconds;
    }
    void silently(const std::function<void()>& change) override { sim_.silently(change); }
    void setBadge(int32_t pid, const std::optional<std::string>& label) override {
        std::lock_guard lock(sim_.worldMutex());
        // An unknown pid is ignored here and in setWantsAttention.
        if (SimApp* a = sim_.app(pid)) a->badgeLabel = label;
    }
    void setWantsAttention(int32_t pid, bool wants) override {
        std::lock_guard lock(sim_.worldMutex());
        if (SimApp* a = sim_.app(pid)) a->wantsAttention = wants;
    }
    uint32_t openWindow(int32_t pid, const std::string& title, Rect frame,
                        std::optional<uint64_t> desktopID) override {
        // A plain window is the tweaked path with a tweak that changes nothing.
        return openTweaked(pid, title, frame, desktopID, [](SimWindowSpec&) {});
    }
    void closeWindow(uint32_t windowID) override { sim_.closeWindow(windowID); }
    void setWindowFrame(uint32_t windowID, Rect frame) override { sim_.setWindowFrame(windowID, frame); }
    void setWindowMinimized(uint32_t windowID, bool minimized) override {
        sim_.setWindowMinimized(windowID, minimized);
    }
    void setWindowTitle(uint32_t windowID, const std::string& title) override {
        sim_.setWindowTitle(windowID, title);
    }
    void moveWindowToDesktop(uint32_t windowID, uint64_t desktopID) override {
        sim_.moveWindowToSpace(windowID, desktopID);
    }

    void installBundle(const std::string& path, const std::optional<std::string>& bundleID,
                       const std::string& name, const std::optional<std::string>& displayName) override {
        SimInstalledApp app;
        app.path = path;
        // A missing identifier becomes the empty string, which SimInstalledApp reads as a bundle
        // with no identifier.
        app.bundleID = bundleID.value_or("");
        app.name = name;
        app.displayName = displayName;
        sim_.applications().install(std::move(app));
    }
    // Installs the bundle only after its folder is next listed, so a listing already under way
    // does not see it. "~/Applications/Foo.app" becomes the home folder plus
    // "/Applications/Foo.app", and the folder watched is everything before the last slash. The
    // callback captures this driver, so the driver must outlive it.
    void installBundleAfterListing(const std::string& path, const std::optional<std::string>& bundleID,
                                   const std::string& name,
                                   const std::optional<std::string>& displayName) override {
        const std::string absolute = sim_.applications().absolutePath(path);
        const std::string folder = absolute.substr(0, absolute.rfind('/'));
        // The lock is taken only around the registration, after the path has been resolved.
        std::lock_guard lock(sim_.worldMutex());
        sim_.fileSystem().afterNextListing.emplace(folder, [this, absolute, bundleID, name, displayName] {
            installBundle(absolute, bundleID, name, displayName);
        });
    }
    bool removeBundle(const std::string& path) override { return sim_.applications().removeBundle(path); }
    bool copyBundle(const std::string& from, const std::string& to) override {
        return sim_.applications().copyBundle(from, to);
    }

    void setPermission(Permission permission, bool granted) override {
        if (permission == Permission::accessibility) {
            sim_.accessibility().setProcessTrusted(granted);
        } else {
            sim_.setScreenRecordingGranted(granted);
        }
    }

    // Uses the current screens and primary height on each call, so moved or removed displays take
    // effect at once.
    Point onDisplays(Point p) { return onSomeDisplay(p, sim_.screens(), sim_.primaryHeight()); }

    void mouseMove(Point p) override { sim_.mouseMove(onDisplays(p)); }
    // The button is recorded as held before the event is sent, so heldInput reflects it even while
    // the desktop is handling the press.
    void mouseDown(Point p, bool right) override {
        (right ? rightHeld_ : leftHeld_) = true;
        sim_.windowing().mouseDown(onDisplays(p), 0, 1, right);
    }
    void mouseDragged(Point p) override { sim_.mouseDrag(onDisplays(p)); }
    void mouseUp(Point p, bool right) override {
        (right ? rightHeld_ : leftHeld_) = false;
        sim_.windowing().mouseUp(onDisplays(p), right);
    }
    void scroll(Point p, double deltaX, double deltaY) override {
        sim_.scroll(onDisplays(p), deltaX, deltaY);
    }
    // Held keys form a set, so a second key-down for the same code leaves a single entry, and one
    // key-up clears it.
    void keyDown(uint16_t keyCode, const std::string& characters, uint64_t modifierFlags) override {
        heldKeys_.insert(keyCode);
        sim_.keyDown(keyCode, characters, modifierFlags);
    }
    void keyUp(uint16_t keyCode, uint64_t modifierFlags) override {
        heldKeys_.erase(keyCode);
        sim_.keyUp(keyCode, modifierFlags);
    }
    bool keyRepeat(uint16_t keyCode, const std::string& characters, uint64_t modifierFlags) override {
        // A repeat is sent only while the combined session state reports the key down. Otherwise
        // nothing is sent and the call returns false.
        if (!sim_.eventTaps().eventSourceKeyState(EventSourceStateID::combinedSessionState, keyCode))
            return false;
        sim_.keyRepeat(keyCode, characters, modifierFlags);
        return true;
    }
    void flagsChanged(uint64_t heldModifierFlags) override {
        // The whole modifier mask is stored; zero means none are held.
        heldModifiers_ = heldModifierFlags;
        sim_.flagsChanged(heldModifierFlags);
    }
    bool pickMenuItem(const std::vector<std::string>& titles) override { return sim_.pickMenuItem(titles); }
    // Lists every item of the open menu or submenu as shown, separators as "-". Gives none when no
    // menu is open or the path does not end on a submenu.
    std::optional<std::vector<std::string>> openMenuItems(const std::vector<std::string>& path) override {
        const SimPresentedMenu* open = sim_.windowing().openMenu();
        if (!open) return std::nullopt;
        const Menu* menu = &open->menu;
        if (!path.empty()) {
            const MenuItem* item = menu->find(path);
            if (!item || !item->submenu) return std::nullopt;
            menu = item->submenu.get();
        }
        std::vector<std::string> out;
        for (const MenuItem& item : menu->items) {
            if (item.isSeparator) {
                out.push_back("-");
                continue;
            }
            out.push_back(item.shownTitle());
        }
        return out;
    }

    std::optional<WorldMenuMark> openMenuItemMark(const std::vector<std::string>& titles) override {
        const SimPresentedMenu* open = sim_.windowing().openMenu();
        const MenuItem* item = open ? open->menu.find(titles) : nullptr;
        if (!item) return std::nullopt;
        // The off state, like the rest, ends in no mark.
        switch (item->state) {
            case MenuItemState::on:
                return WorldMenuMark::check;
            case MenuItemState::mixed:
                return WorldMenuMark::mixed;
            case MenuItemState::off:
                break;
        }
        return WorldMenuMark::none;
    }

    std::optional<WorldWindow> ourWindow(uint32_t windowNumber) override {
        std::lock_guard lock(sim_.worldMutex());
        const SimWindow* w = std::as_const(sim_).window(windowNumber);
        if (!w || w->ownerPID != sim_.ownPID()) return std::nullopt;
        return worldWindow(*w);
    }
    std::map<uint32_t, Rect> dockRects() override {
        std::lock_guard lock(sim_.worldMutex());
        return sim_.dockRects;
    }
    std::map<uint64_t, double> edgeReservations() override {
        std::lock_guard lock(sim_.worldMutex());
        return sim_.edgeReservations;
    }
    void setDockRectRefused(bool refused) override {
        std::lock_guard lock(sim_.worldMutex());
        // Passing false removes the error override.
        sim_.overrides.dockRectError =
            refused ? std::optional<int32_t>(1000) : std::nullopt;  // kCGErrorFailure
    }
    void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) override {
        sim_.setEnvironmentVariable(name, value);
    }
    void setReduceTransparency(bool on) override { sim_.windowing().setReduceTransparency(on); }
    void setSystemAppearanceDark(bool dark) override { sim_.windowing().setSystemAppearanceDark(dark); }
    void setDeclinesTermination(int32_t pid, bool declines) override {
        if (declines) {
            sim_.applications().declineTermination.insert(pid);
        } else {
            sim_.applications().declineTermination.erase(pid);
        }
    }
    void restartComputer() override {
        // Space identifiers are renumbered before our application's AppKit side relaunches, so the
        // relaunched application meets the new numbers.
        sim_.renumberSpaces();
        sim_.appKit().relaunch();
    }
    void setWallpaper(uint32_t displayID, uint32_t fromRGB, uint32_t toRGB) override {
        sim_.setWallpaper(displayID, SimWallpaper{fromRGB, toRGB});
    }
    WorldDock dock() override {
        std::lock_guard lock(sim_.worldMutex());
        return {sim_.dock().getAutoHideEnabled(), sim_.dock().isShowing(), sim_.dock().restartCount()};
    }
    void setDockAutoHide(bool on) override { sim_.dock().setUserAutoHide(on); }
    void setDockPosition(const std::string& side) override {
        if (auto named = SimDock::sideNamed(side)) sim_.dock().setUserSide(*named);
    }
    void setDockRestartFault(CommandFault fault) override {
        // The fault's integer value indexes this table, so CommandFault is taken to run none,
        // hang, failToLaunch and exitNonZero in that order from zero.
        static constexpr SimToolFault kFaults[] = {SimToolFault::none, SimToolFault::hang,
                                                   SimToolFault::failToLaunch, SimToolFault::exitNonZero};
        sim_.processes().killallFault = kFaults[static_cast<int>(fault)];
    }
    void setUpdaterState(UpdaterState state) override {
        // Each call sets both the start error and the checking switch, so moving from one state to
        // another clears the previous one.
        sim_.updater().startError =
            state == UpdaterState::failsToStart ? "The update feed is not configured" : "";
        sim_.updater().setCheckingBlocked(state == UpdaterState::cannotCheck);
    }
    std::optional<Value> preference(const std::string& domain, const std::string& key) override {
        return sim_.preferences().value(domain, key);
    }
    void setPreference(const std::string& domain, const std::string& key,
                       std::optional<Value> value) override {
        sim_.preferences().setValue(domain, key, std::move(value));
    }
    void setPreferencesDomainAvailable(const std::string& domain, bool available) override {
        // Domains in unavailableSuites are the ones the preferences layer treats as unavailable;
        // making one available just removes it.
        if (available) {
            sim_.preferences().unavailableSuites.erase(domain);
        } else {
            sim_.preferences().unavailableSuites.insert(domain);
        }
    }
    std::string homeFolder() override { return sim_.fileSystem().homeDirectory(); }
    void folderEvent(const std::string& path, uint32_t events) override {
        sim_.fileSystem().raiseFolderEvents(path, events);
    }
    void deleteFolder(const std::string& path) override { sim_.fileSystem().deleteFolder(path); }
    void createFolder(const std::string& path) override { sim_.fileSystem().createFolder(path); }
    bool writeFile(const std::string& path, const std::string& text) override {
        return sim_.fileSystem().writeFile(path, text);
    }
    void setFolderWatchRefused(const std::string& path, bool refused) override {
        // Paths in refuseOpenForEvents are refused when opened for event watching; clearing
        // removes the path.
        if (refused) {
            sim_.fileSystem().refuseOpenForEvents.insert(path);
        } else {
            sim_.fileSystem().refuseOpenForEvents.erase(path);
        }
    }
    void setCaptureFault(CaptureFault fault) override { sim_.screenCapture().setCaptureFault(fault); }
    void releaseHeldCaptures() override { sim_.screenCapture().releaseHeldCaptures(); }
    void setWindowCaptureFault(uint32_t windowID, CaptureFault fault) override {
        sim_.screenCapture().setWindowCaptureFault(windowID, fault);
    }
    void setCaptureListingFault(CaptureFault fault) override { sim_.screenCapture().setListingFault(fault); }
    void releaseHeldCapturesOf(uint32_t windowID) override {
        sim_.screenCapture().releaseHeldCaptures(windowID);
    }
    std::vector<WorldCapture> captures() override { return sim_.screenCapture().captures(); }

    std::optional<WorldHotKey> symbolicHotKey(int32_t id) override {
        std::lock_guard lock(sim_.worldMutex());
        auto it = sim_.symbolicHotKeys.find(id);
        if (it == sim_.symbolicHotKeys.end()) return std::nullopt;
        const SimSymbolicHotKey& k = it->second;
        return WorldHotKey{k.keyCode, k.modifiers, k.enabled, k.refuseEnabling};
    }
    void setSymbolicHotKey(int32_t id, const std::optional<WorldHotKey>& key) override {
        std::lock_guard lock(sim_.worldMutex());
        // No key removes the entry; otherwise it is replaced whole, with the modifiers narrowed to
        // 32 bits.
        if (!key) {
            sim_.symbolicHotKeys.erase(id);
            return;
        }
        sim_.symbolicHotKeys[id] = SimSymbolicHotKey{key->keyCode, static_cast<uint32_t>(key->modifiers),
                                                     key->enabled, key->refuseEnabling};
    }
    void setDesktopShortcutsEnabled(bool enabled) override { sim_.setDesktopHotKeysEnabled(enabled); }
    // Unlike scroll, this and momentumScroll pass the point as given, without pulling it onto a
    // display.
    void naturalScroll(Point p, double deltaX, double deltaY) override {
        sim_.scroll(p, deltaX, deltaY, MomentumPhase::none, true);
    }
    void momentumScroll(Point p, double deltaX, double deltaY) override {
        sim_.scroll(p, deltaX, deltaY, MomentumPhase::changed);
    }
    bool ourApplicationFrontmost() override { return sim_.frontmostPID() == sim_.ownPID(); }
    std::vector<WorldPostedEvent> postedEvents() override {
        std::vector<WorldPostedEvent> out;
        // Calls recorded with fewer than six arguments are skipped. The tap, the first argument,
        // is not reported, and a missing number reads as zero.
        for (const SimCall& call : sim_.callsNamed("CGEventPost")) {
            // Recorded as the tap, type, key code, flags, x and y.
            const auto* args = call.args.asArray();
            if (!args || args->size() < 6) continue;
            auto number = [&](size_t i) {
                return (*args)[i].asNumberObject().value_or(NumberObject::ofSigned(0));
            };
            out.push_back({number(1).uint32Value(), static_cast<uint16_t>(number(2).uint32Value()),
                           number(3).uint64Value(), Point{number(4).doubleValue(), number(5).doubleValue()}});
        }
        return out;
    }
    // Each yield is named after a live application matching its bundle identifier, or its pid when
    // it has none; the last match in pid order wins. With no match, the bundle identifier or the
    // pid's digits stand instead, so a yield to pid 700 after it quit reads "700".
    std::vector<std::string> activationYields() override {
        std::lock_guard lock(sim_.worldMutex());
        std::vector<std::string> out;
        for (const SimApplications::Yield& y : sim_.applications().yields) {
            std::optional<std::string> name;
            for (const auto& [pid, app] : sim_.apps()) {
                if (app.terminated) continue;
                if ((y.bundleID && app.bundleID == y.bundleID) || (!y.bundleID && pid == y.pid))
                    name = app.name;
            }
            out.push_back(name ? *name : y.bundleID.value_or(std::to_string(y.pid)));
        }
        return out;
    }
    void setEntryPointAvailable(const std::string& name, bool available) override {
        std::lock_guard lock(sim_.worldMutex());
        // A name in missingEntryPoints is one the simulated platform reports as absent.
        if (available) {
            sim_.missingEntryPoints.erase(name);
        } else {
            sim_.missingEntryPoints.insert(name);
        }
    }

    // --- Window tiling ---
    void setOperatingSystemMajorVersion(int version) override {
        sim_.setOperatingSystemMajorVersion(version);
    }
    void setDisplaysHaveSeparateSpaces(bool separate) override {
        sim_.setDisplaysHaveSeparateSpaces(separate);
    }
    void setEventTapsRefused(bool refused) override { sim_.eventTaps().setCreationRefused(refused); }
    void setWindowDrift(int32_t pid, std::optional<double> seconds) override {
        std::lock_guard lock(sim_.worldMutex());
        // None turns drifting off for the application.
        sim_.accessibility().faults(pid).driftBackAfter = seconds;
    }
    void setWindowSizeLimits(int32_t pid, std::optional<Size> minimum, std::optional<Size> maximum) override {
        std::lock_guard lock(sim_.worldMutex());
        SimAXAppFaults& f = sim_.accessibility().faults(pid);
        f.minimumWindowSize = minimum;
        f.maximumWindowSize = maximum;
    }
    std::vector<uint32_t> windowOrder() override {
        std::lock_guard lock(sim_.worldMutex());
        std::vector<uint32_t> out;
        // Only on-screen windows, in the window server's list order.
        for (const SimWindow* w : sim_.onScreenWindowsInListOrder()) out.push_back(w->id);
        return out;
    }

    std::vector<std::string> eventTaps() override {
        std::vector<std::string> out;
        // Each tap is reported by its run loop label.
        for (const SimEventTaps::TapInfo& tap : sim_.eventTaps().taps()) out.push_back(tap.runLoopLabel);
        return out;
    }
    void timeOutEventTaps() override {
        // Every tap is disabled, as a tap that timed out would be.
        for (const SimEventTaps::TapInfo& tap : sim_.eventTaps().taps()) sim_.eventTaps().disableTap(tap.id);
    }
    void loseNextModifierChange() override { sim_.eventTaps().dropNextFlagsChange(); }
    std::vector<WorldPostedEvent> receivedKeys(int32_t pid) override {
        std::vector<WorldPostedEvent> out;
        for (const SimReceivedEvent& e : sim_.eventTaps().receivedEvents(pid)) {
            // Only key-down and key-up events are kept; the others an application received are
            // dropped.
            if (e.type == eventtype::kKeyDown || e.type == eventtype::kKeyUp)
                out.push_back({e.type, static_cast<uint16_t>(e.keyCode), e.flags, e.location});
        }
        return out;
    }
    uint32_t openDialog(int32_t pid, const std::string& title, Rect frame,
                        std::optional<uint64_t> desktopID) override {
        // The same path as openWindow, with the subrole set to a dialog.
        return openTweaked(pid, title, frame, desktopID, [](SimWindowSpec& s) { s.subrole = "AXDialog"; });
    }
    uint32_t openTransparentWindow(int32_t pid, const std::string& title, Rect frame,
                                   std::optional<uint64_t> desktopID) override {
        // Fully transparent and floating: present to the window server but not visible.
        return openTweaked(pid, title, frame, desktopID, [](SimWindowSpec& s) {
            s.alpha = 0;
            s.subrole = "AXFloatingWindow";
        });
    }

  private:
    // Copies the window's own fields; whether it is on screen is worked out by the desktop from
    // its spaces and state.
    WorldWindow worldWindow(const SimWindow& w) const {
        WorldWindow out;
        out.id = w.id;
        out.pid = w.ownerPID;
        out.title = w.title;
        out.frame = w.frame;
        out.minimized = w.minimized;
        out.desktops = w.spaces;
        out.onScreen = sim_.isOnScreen(w);
        out.role = w.role;
        out.subrole = w.subrole;
        out.modal = w.modal;
        out.listedByApplication = w.inAXWindowList;
        out.parent = w.parent;
        return out;
    }
    uint32_t openTweaked(int32_t pid, const std::string& title, Rect frame, std::optional<uint64_t> desktopID,
                         const std::function<void(SimWindowSpec&)>& tweak) {
        // An unknown or terminated process gets no window, and zero is returned.
        const SimApp* app = sim_.app(pid);
        if (!app || app->terminated) return 0;
        SimWindowSpec spec;
        spec.pid = pid;
        spec.title = title;
        spec.frame = frame;
        spec.space = desktopID;
        // The tweak runs after the defaults are set, so it can change any of them.
        tweak(spec);
        return sim_.openWindow(spec);
    }

    SimDesktop& sim_;
    // The user's hands.
    bool leftHeld_ = false;
    bool rightHeld_ = false;
    std::set<uint16_t> heldKeys_;
    uint64_t heldModifiers_ = 0;
};

// sim_ is declared before world_, so the desktop is built before the driver that keeps a reference
// to it.
class SimulatedBackend : public SimBackend {
  public:
    explicit SimulatedBackend(Runtime& runtime) : sim_(runtime), world_(sim_) {}
    Platform& platform() override { return sim_.platform(); }
    std::string screenshotSvg() override { return sim_.renderSvg(); }
    WorldDriver& world() override { return world_; }

  private:
    SimDesktop sim_;
    SimWorldDriver world_;
};

}  // namespace

// The backend owns the desktop, so the runtime passed in must outlive it.
std::unique_ptr<SimBackend> makeSimBackend(Runtime& runtime) {
    return std::make_unique<SimulatedBackend>(runtime);
}

}  // namespace qv
