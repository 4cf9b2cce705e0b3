/*
 * ScenarioContext is what a scenario plays against. It starts the simulated program, quits it,
 * restarts it and tears it down, registering and clearing the shared services around each of these
 * steps. It turns the script's references into world objects: application names, window titles,
 * display handles, desktop references such as "2" or "F1", and text drawn on the program's panels.
 * A reference that fails throws ScenarioFailure, or ScenarioScriptError when the script itself is
 * at fault. Text lookups go through sightings(), which scans the visible panels' display lists.
 * Free helpers at the end format titles, lists and rects and count the expectations that held.
 */
#include "scenario/Context.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <sstream>

#include "app/ProgramServices.h"
#include "app/ProgramSlots.h"
#include "bar/BarManager.h"
#include "bar_views/WallpaperBrightnessMonitor.h"
#include "platform/Application.h"
#include "platform/Windowing.h"

namespace qv {

ScenarioContext::ScenarioContext(ManualRuntime& runtime, SimBackend& backend, std::filesystem::path outDir,
                                 std::ostream& out)
    : runtime(runtime),
      backend(backend),
      world(backend.world()),
      platform(backend.platform()),
      outDir(std::move(outDir)),
      out(out) {}

// Destroys the program before clearing the shared registrations it was built with, then clears all
// three so a later context starts with none of this one's services.
ScenarioContext::~ScenarioContext() {
    program_.reset();
    releaseProgramServices();
    UpdaterService::setShared(nullptr);
    BadgeService::setShared(nullptr);
    UserSettings::setShared(nullptr);
}

// Creates the settings lazily and registers them as shared; later calls return the same object
// until restartProgram resets settings_.
std::shared_ptr<UserSettings> ScenarioContext::settings() {
    if (!settings_) {
        settings_ = UserSettings::create(platform);
        UserSettings::setShared(settings_);
    }
    return settings_;
}

// The badge and updater services are registered as shared before the slots and the program are
// built. The observers are added before main() runs, so posts made during startup are counted too.
void ScenarioContext::startProgram() {
    badges_ = std::make_shared<BadgeService>(platform.runtime, platform.processes, platform.launchServices);
    BadgeService::setShared(badges_);
    updater_ = std::make_shared<UpdaterService>(platform.updater);
    UpdaterService::setShared(updater_);
    SharedServices services{settings(), badges_, updater_};
    MainRuntimeSlots slots = programSlots(platform, services);
    fillDockAndWallpaperSlots(slots, platform, settings());
    installBarServices(platform, *settings());
    startThumbnailService(platform);
    installSettingsWindow(platform);
    // Each post of the brightness notification adds one to wallpaperBrightnessPosts; the returned
    // token is kept in wallpaperPosts_.
    wallpaperPosts_ =
        platform.notifications.addObserver(WallpaperBrightnessMonitor::kDidChangeNotification, nullptr,
                                           [this](const Notification&) { ++wallpaperBrightnessPosts; });
    // What the system announces that makes the program look at every window again.
    for (const char* name : {notifications::kWorkspaceActiveSpaceDidChange, notifications::kWorkspaceDidWake}) {
        // Each post of either name adds one to oracle.refreshes; the tokens are kept in
        // refreshPosts_.
        refreshPosts_.push_back(platform.workspace.notificationCenter().addObserver(
            name, nullptr, [this](const Notification&) { ++oracle.refreshes; }));
    }
    program_ = std::make_unique<QuillVorn>(platform, services, std::move(slots));
    program_->main();
}

void ScenarioContext::restartProgram() {
    if (!program_) throw ScenarioFailure("the program has not started (no \"start\" before this line)");
    // The user quits it: the settings are saved on the way out.
    if (!hasQuit()) platform.application.terminate();
    // Lets the termination work run before the windows are closed below.
    settle();
    // Its process ends: its windows go with it, and nothing of it runs any more.
    endProcess();
    // The program goes first, then the shared registrations, then the owned services. Dropping
    // settings_ makes settings() build fresh settings from the platform when startProgram runs
    // again.
    program_.reset();
    UpdaterService::setShared(nullptr);
    BadgeService::setShared(nullptr);
    UserSettings::setShared(nullptr);
    updater_.reset();
    badges_.reset();
    settings_.reset();
    settle();
    world.restartComputer();
    startProgram();
}

// Closing every window of our application is how the end of the process is modelled here.
void ScenarioContext::endProcess() {
    for (auto& panel : platform.application.windows()) panel->close();
}

// Before any start this is false even though nothing runs; it becomes true only once a started
// program's application stops running.
bool ScenarioContext::hasQuit() {
    return program_ && !platform.application.isRunning();
}

// Checks in order: started, not quit, runtime created. Each case gets its own failure message.
MainRuntime& ScenarioContext::mainRuntime() {
    if (!program_) throw ScenarioFailure("the program has not started (no \"start\" before this line)");
    if (hasQuit()) throw ScenarioFailure("the program has quit: there is no running program to look at");
    if (!program_->mainRuntime())
        throw ScenarioFailure("the program's runtime has not started: it waits behind the permissions gate");
    return *program_->mainRuntime();
}

BarManager& ScenarioContext::barManager() {
    // A bar manager of another type casts to null and is reported as missing.
    auto bar = std::dynamic_pointer_cast<BarManager>(mainRuntime().barManager);
    if (!bar) throw ScenarioFailure("the program has no bar manager");
    return *bar;
}

BarViewModel& ScenarioContext::barViewModel() {
    MainRuntime& runtime = mainRuntime();
    // Prefers the BarManager's view model; only when the bar manager is not a BarManager does it
    // fall back to runtime.barViewModel.
    if (auto bar = std::dynamic_pointer_cast<BarManager>(runtime.barManager)) return *bar->viewModel();
    if (!runtime.barViewModel) throw ScenarioFailure("the program has no bar view model");
    return *runtime.barViewModel;
}

AppLauncher& ScenarioContext::appLauncher() {
    const auto& launcher = barManager().appLauncher();
    if (!launcher) throw ScenarioFailure("the program has no launcher");
    return *launcher;
}

// Settling between press and release lets the press be handled first; nothing settles after the
// release.
void ScenarioContext::click(Point screenPoint, bool right) {
    world.mouseDown(screenPoint, right);
    settle();
    world.mouseUp(screenPoint, right);
}

// Returns a copy of the first application whose name matches exactly.
WorldApplication ScenarioContext::application(const std::string& name) {
    for (const WorldApplication& app : world.applications()) {
        if (app.name == name) return app;
    }
    throw ScenarioFailure("no running application named \"" + name + "\"");
}

// Exactly one window may carry the title; none and several are separate failures.
WorldWindow ScenarioContext::window(const std::string& title) {
    std::vector<WorldWindow> found = world.windowsTitled(title);
    if (found.empty()) throw ScenarioFailure("no window titled \"" + title + "\"");
    if (found.size() > 1)
        throw ScenarioFailure(std::to_string(found.size()) + " windows are titled \"" + title + "\"");
    return found.front();
}

std::optional<std::string> ScenarioContext::windowTitle(uint32_t windowID) {
    if (auto w = world.windowWithID(windowID)) return w->title;
    return std::nullopt;
}

// Names that occur once stay as they are; repeated names are numbered in list order. Example:
// {"LG", "Built-in", "LG"} gives {"LG 1", "Built-in", "LG 2"}.
std::vector<std::string> displayHandles(const std::vector<std::string>& names) {
    std::map<std::string, int> shared, seen;
    for (const std::string& name : names) ++shared[name];
    std::vector<std::string> handles;
    for (const std::string& name : names)
        handles.push_back(shared[name] > 1 ? name + " " + std::to_string(++seen[name]) : name);
    return handles;
}

namespace {

// Each display's handle, in the displays' own order; they are numbered in screen order.
std::vector<std::string> handlesOf(const std::vector<WorldDisplay>& displays) {
    // The primary display moves to the front and the rest keep their order. The names are numbered
    // in that order and written back by original index. Example: [LG (not primary), LG (primary)]
    // gives order [1, 0], so the primary is "LG 1" and the other is "LG 2".
    std::vector<size_t> screenOrder(displays.size());
    std::iota(screenOrder.begin(), screenOrder.end(), 0);
    std::stable_partition(screenOrder.begin(), screenOrder.end(), [&](size_t i) { return displays[i].primary; });
    std::vector<std::string> names;
    for (size_t i : screenOrder) names.push_back(displays[i].name);
    const std::vector<std::string> numbered = displayHandles(names);
    std::vector<std::string> handles(displays.size());
    for (size_t k = 0; k < screenOrder.size(); ++k) handles[screenOrder[k]] = numbered[k];
    return handles;
}

}  // namespace

// A handle match wins. A bare name shared by several displays is a script error that lists their
// handles. Unquoted "main" picks the primary display, but only when no display's handle is "main".
WorldDisplay ScenarioContext::display(const ScenarioToken& name) {
    const auto displays = world.displays();
    const auto handles = handlesOf(displays);
    std::vector<std::string> sharing;
    for (size_t i = 0; i < displays.size(); ++i) {
        if (handles[i] == name.text) return displays[i];
        if (displays[i].name == name.text) sharing.push_back("\"" + handles[i] + "\"");
    }
    if (!sharing.empty()) {
        std::string each;
        for (size_t i = 0; i < sharing.size(); ++i)
            each += (i == 0 ? "" : i + 1 == sharing.size() ? " and " : ", ") + sharing[i];
        // A fault of the script, at the line being played.
        throw ScenarioScriptError(0, std::to_string(sharing.size()) + " displays are named \"" + name.text +
                                         "\": name them " + each + " as the settings window numbers them");
    }
    for (const WorldDisplay& d : displays) {
        if (!name.quoted && name.text == "main" && d.primary) return d;
    }
    throw ScenarioFailure("no display named \"" + name.text + "\"");
}

// An ID not among the world's displays yields "display 42" for ID 42.
std::string ScenarioContext::displayName(uint32_t displayID) {
    const auto displays = world.displays();
    const auto handles = handlesOf(displays);
    for (size_t i = 0; i < displays.size(); ++i) {
        if (displays[i].id == displayID) return handles[i];
    }
    return "display " + std::to_string(displayID);
}

// Only numbered handles can trip this, because a unique name's handle is the name itself and equal
// names are skipped. Example: displays "LG", "LG" and "LG 1" give the first one the handle "LG 1",
// the third display's own name.
void ScenarioContext::checkDisplayNames(const StepCall& call) {
    const auto displays = world.displays();
    const auto handles = handlesOf(displays);
    for (size_t i = 0; i < displays.size(); ++i) {
        for (size_t j = 0; j < displays.size(); ++j) {
            if (i == j || handles[i] != displays[j].name || displays[i].name == displays[j].name) continue;
            throw ScenarioScriptError(call.line, call.row->name + ": \"" + handles[i] +
                                                     "\" would name two displays, the one named so and one of "
                                                     "those named \"" + displays[i].name +
                                                     "\": give one of them another name");
        }
    }
}

// A leading F selects full-screen desktops. The number must be a whole value from 1 to
// kMostDesktops, so "2.5" and "F0" are refused.
uint64_t ScenarioContext::desktop(const std::string& reference) {
    const bool fullScreen = !reference.empty() && reference.front() == 'F';
    const auto number = parseScenarioNumber(fullScreen ? reference.substr(1) : reference);
    if (!number || *number < 1 || *number > kMostDesktops || *number != static_cast<int>(*number))
        throw ScenarioFailure("\"" + reference + "\" names no desktop (1 to " +
                              std::to_string(kMostDesktops) + ", or F1 to F" + std::to_string(kMostDesktops) +
                              " for full screen)");
    // Counts desktops of the chosen kind across world.displays() in that order, each display's
    // desktops in turn. "F2" is the second full-screen desktop met.
    int seen = 0;
    for (const WorldDisplay& d : world.displays()) {
        for (const WorldDesktop& desk : d.desktops) {
            if (desk.fullScreen == fullScreen && ++seen == static_cast<int>(*number)) return desk.id;
        }
    }
    // Example: "F3" in a world with two full-screen desktops reports "the world has 2 full-screen
    // desktops".
    const std::string kind = fullScreen ? " full-screen desktop" : " desktop that is not full screen";
    const std::string kinds = fullScreen ? " full-screen desktops" : " desktops that are not full screen";
    throw ScenarioFailure("there is no desktop " + reference + " (the world has " + std::to_string(seen) +
                          (seen == 1 ? kind : kinds) + ")");
}

// Walks in the same order as desktop() with a separate counter for each kind, so
// desktopReference(desktop("F2")) is "F2". An ID found nowhere yields "gone".
std::string ScenarioContext::desktopReference(uint64_t desktopID) {
    int ordinary = 0, fullScreen = 0;
    for (const WorldDisplay& d : world.displays()) {
        for (const WorldDesktop& desk : d.desktops) {
            const int n = desk.fullScreen ? ++fullScreen : ++ordinary;
            if (desk.id == desktopID) return (desk.fullScreen ? "F" : "") + std::to_string(n);
        }
    }
    return "gone";
}

// Uses the primary display's maxY as the height to flip against, or 0 when no display is primary.
Point ScenarioContext::toScreen(Point scriptPoint) {
    double primaryHeight = 0;
    for (const WorldDisplay& d : world.displays()) {
        if (d.primary) primaryHeight = d.frame.maxY();
    }
    return flipVertically(scriptPoint, primaryHeight);
}

namespace {

// Our process's windows: the program's panels.
std::vector<std::shared_ptr<Panel>> panelsOf(Application& application) {
    // Keeps only the application's windows that are Panels, in the application's order.
    std::vector<std::shared_ptr<Panel>> panels;
    for (auto& window : application.windows()) {
        if (auto panel = std::dynamic_pointer_cast<Panel>(window)) panels.push_back(std::move(panel));
    }
    return panels;
}

}  // namespace

// Hidden panels are dropped and the key window moves to the front. The others keep their order, so
// lookups prefer the key panel.
std::vector<std::shared_ptr<Panel>> ScenarioContext::visiblePanels() {
    auto panels = panelsOf(platform.application);
    std::erase_if(panels, [](const auto& p) { return !p->isVisible(); });
    std::stable_partition(panels.begin(), panels.end(), [](const auto& p) { return p->isKeyWindow(); });
    return panels;
}

// Unlike visiblePanels, this keeps hidden panels that are not yet closed.
std::vector<std::shared_ptr<Panel>> ScenarioContext::heldPanels() {
    auto panels = panelsOf(platform.application);
    std::erase_if(panels, [](const auto& p) { return p->isClosed(); });
    return panels;
}

// Needs the world's record of the window, its onScreen flag, and a frame that overlaps at least
// one display; partial overlap counts.
bool ScenarioContext::drawnOnScreen(const Panel& panel) {
    const auto w = world.ourWindow(panel.windowNumber());
    if (!w || !w->onScreen) return false;
    const auto displays = world.displays();
    return std::any_of(displays.begin(), displays.end(),
                       [&](const WorldDisplay& d) { return d.frame.intersects(w->frame); });
}

// Without wording the sight is orderedIn; a first word of "held" gives held, and any other word
// gives drawn.
PanelSight panelSight(const StepCall& call, bool worded) {
    if (!worded) return PanelSight::orderedIn;
    return call.is(0, "held") ? PanelSight::held : PanelSight::drawn;
}

// Searches the visible panels, key first, so the key panel wins among equal titles; returns null
// when none matches.
std::shared_ptr<Panel> ScenarioContext::panelTitled(const std::string& title) {
    for (auto& p : visiblePanels()) {
        if (p->title() == title) return p;
    }
    return nullptr;
}

namespace {

// What of a text, and of the control it labels, lies outside the window and the clips it is drawn in.
EdgeInsets cutBy(const DrawOp& text, const HitRegion* control, const Rect& bounds) {
    // shown is the window's bounds cut by every clip of the text and of its control; extent is
    // their joined frames. Each inset is how far extent sticks out past shown, in the order minY,
    // minX, maxY, maxX, never below 0. Example: bounds from x 0 to 100 and text from 90 to 120
    // give a maxX inset of 20.
    Rect shown = bounds;
    Rect extent = text.frame;
    for (const ClipRegion& c : text.clips) shown = shown.intersection(c.rect);
    if (control) {
        extent = extent.unionWith(control->frame);
        for (const ClipRegion& c : control->clips) shown = shown.intersection(c.rect);
    }
    return {std::max(0.0, shown.minY() - extent.minY()), std::max(0.0, shown.minX() - extent.minX()),
            std::max(0.0, extent.maxY() - shown.maxY()), std::max(0.0, extent.maxX() - shown.maxX())};
}

}  // namespace

// Records every exact match of the joined text, hidden ones included, so element() can explain a
// miss. A panel-level reason is set first; opacity and the off-display check fill in only when no
// earlier reason exists.
std::vector<ScenarioContext::Sighting> ScenarioContext::sightings(const std::string& text) {
    std::vector<Sighting> out;
    const auto displays = world.displays();
    for (auto& panel : visiblePanels()) {
        const auto& content = panel->contentView();
        if (!content) continue;
        const DisplayList& list = content->displayList();
        std::optional<std::string> panelHidden;
        if (panel->alpha() <= 0) {
            panelHidden = "its panel is transparent (alpha 0), as it is until its fade-in ends";
        } else if (!drawnOnScreen(*panel)) {
            panelHidden = "its panel is not on screen (its desktop is not active, or it is off every display)";
        }
        for (const DrawOp* op : list.texts()) {
            const Point local{op->frame.midX(), op->frame.midY()};
            // What is scrolled or clipped away is not there at all.
            const bool inside = content->bounds().contains(local) &&
                                std::all_of(op->clips.begin(), op->clips.end(), [&](const ClipRegion& c) {
                                    return c.shape.contains(c.rect, local);
                                });
            if (!inside || op->joinedText() != text) continue;
            // Only interactive regions count; with none under the text's centre the element counts
            // as enabled.
            const HitRegion* region = list.topmost(local, [](const HitRegion& r) {
                return r.onTap || r.onRightClick || r.contextMenu || r.focusable || r.drag;
            });
            Sighting seen{PanelElement{panel, panel->convertToScreen(local), !region || region->enabled,
                                       cutBy(*op, region, content->bounds())},
                          panelHidden};
            const Point onScreen = toScreen(seen.element.screenPoint);  // the flip is its own inverse
            if (!seen.hidden && op->opacity <= 0) seen.hidden = "it is drawn fully transparent";
            if (!seen.hidden && std::none_of(displays.begin(), displays.end(), [&](const WorldDisplay& d) {
                    return d.frame.contains(onScreen);
                }))
                seen.hidden = "it lies off every display";
            out.push_back(std::move(seen));
        }
    }
    return out;
}

// occurrence counts only unhidden sightings from 1, so 0 or a negative value never matches.
std::optional<PanelElement> ScenarioContext::findElement(const std::string& text, int occurrence) {
    int seen = 0;
    for (const Sighting& s : sightings(text)) {
        if (!s.hidden && ++seen == occurrence) return s.element;
    }
    return std::nullopt;
}

// When nothing visible matches, the first hidden sighting's reason is reported, whichever
// occurrence was asked for.
PanelElement ScenarioContext::element(const std::string& text, int occurrence) {
    if (auto e = findElement(text, occurrence)) return *e;
    const std::string named = "\"" + text + "\"" +
                              (occurrence > 1 ? " (occurrence " + std::to_string(occurrence) + ")" : "");
    for (const Sighting& s : sightings(text)) {
        if (s.hidden) throw ScenarioFailure(named + " is not visible yet: " + *s.hidden);
    }
    throw ScenarioFailure("no element " + named + " on our panels");
}

// A chip shows its window title, or its app name when that title is empty; any other item shows
// its group's displayTitle.
std::string itemTitle(const DisplayItem& item) {
    if (const ChipData* chip = item.chip()) return chip->windowTitle.empty() ? chip->appName : chip->windowTitle;
    return item.groupData()->displayTitle;
}

std::vector<std::string> chipTitles(const BarViewModel& model, uint64_t desktopID) {
    std::vector<std::string> titles;
    for (const DisplayItem& item : model.displayItems(desktopID, std::nullopt)) titles.push_back(itemTitle(item));
    return titles;
}

// Example: {"a", "b"} gives "a", "b" with each item quoted; an empty list gives "nothing".
std::string quotedList(const std::vector<std::string>& items) {
    if (items.empty()) return "nothing";
    std::string out;
    for (const std::string& s : items) out += (out.empty() ? "\"" : ", \"") + s + "\"";
    return out;
}

void requireOpenMenu(ScenarioContext& ctx) {
    if (!ctx.world.openMenuItems({})) throw ScenarioFailure("no menu is open");
}

// Written as minX, minY, width, height, separated by spaces.
std::string rectText(const Rect& r) {
    std::ostringstream os;
    os << r.minX() << " " << r.minY() << " " << r.width() << " " << r.height();
    return os.str();
}

// Each of the four values must differ by strictly less than 0.01.
bool near(const Rect& a, const Rect& b) {
    constexpr double kTolerance = 0.01;
    return std::abs(a.minX() - b.minX()) < kTolerance && std::abs(a.minY() - b.minY()) < kTolerance &&
           std::abs(a.width() - b.width()) < kTolerance && std::abs(a.height() - b.height()) < kTolerance;
}

// Counts each expectation that held on the context.
void held(ScenarioContext& ctx) {
    ++ctx.expectationsHeld;
}

// Compares the texts exactly; a mismatch goes to failExpectation with both texts.
void expectEqual(ScenarioContext& ctx, const std::string& expected, const std::string& found) {
    if (expected != found) failExpectation(expected, found);
    held(ctx);
}

}  // namespace qv
