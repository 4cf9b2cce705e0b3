/*
 * Models the installed applications on a simulated disk, the workspace queries about them, and the
 * running applications' activation and quitting. Installed bundles are kept in a map keyed by
 * absolute path, and plain folders in a set. Folders that are not stored are implied by deeper
 * paths. Installing, copying and removing post the matching file events for each file in a bundle.
 * Opening a bundle and quitting an app are deferred to the main queue, so they take effect after
 * the caller's turn. Shared state is read and changed under the world mutex. Nested calls, such as
 * exists from listFolder, take it again while it is already held.
 */
#include "sim/SimApplications.h"

#include <algorithm>

#include "dispatch/Runtime.h"
#include "sim/SimAccessibility.h"
#include "sim/SimDesktop.h"
#include "sim/SimEventTaps.h"
#include "sim/SimFileEventStreams.h"
#include "sim/SimFileSystem.h"
#include "sim/SimServices.h"
#include "sim/SimWindowing.h"

namespace qv {

namespace {

// An app with no path is placed under the system Applications folder by its name. For example,
// name "Notes" gives "/Applications/Notes.app".
std::string defaultPath(const SimInstalledApp& app) {
    return app.path.empty() ? "/Applications/" + app.name + ".app" : app.path;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Every named icon is a square of kIconSide on each side.
std::shared_ptr<const Image> SimApplications::namedIcon(const std::string& name) {
    return std::make_shared<const Image>(Image::named(name, kIconSide, kIconSide));
}

// --- The disk ---

namespace {

// "/Applications/Notes.app" gives "/Applications". Both "/x" and a path with no slash give "/".
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The path must lie strictly below the folder. The slash check keeps "/Applications2" from
// counting as inside "/Applications". Under "/", any absolute path other than "/" itself counts.
bool isInside(const std::string& path, const std::string& folder) {
    if (folder == "/") return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// The files a bundle is made of, the bundle itself first; the file events of a copy name each.
std::vector<std::pair<std::string, bool>> bundleFiles(const SimInstalledApp& app) {
    // A bundle with an empty name still gets an executable file, named "main".
    const std::string executable = app.name.empty() ? "main" : app.name;
    return {{app.path, true},
            {app.path + "/Contents", true},
            {app.path + "/Contents/Info.plist", false},
            {app.path + "/Contents/MacOS", true},
            {app.path + "/Contents/MacOS/" + executable, false},
            {app.path + "/Contents/Resources", true},
            {app.path + "/Contents/Resources/AppIcon.icns", false}};
}

}  // namespace

// Built once on first use: the system application folders plus CoreServices.
const std::vector<std::string>& SimApplications::standardFolders() {
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> all = systemApplicationFolders();
        all.push_back("/System/Library/CoreServices");
        return all;
    }();
    return folders;
}

SimApplications::SimApplications(SimDesktop& sim) : sim_(sim) {
    // Seeding the standard folders makes them exist and list even when no bundle is installed in
    // them.
    folders_.insert(standardFolders().begin(), standardFolders().end());
}

std::string SimApplications::absolutePath(const std::string& path) const {
    // "~/Applications" becomes the home directory followed by "/Applications". Forms such as
    // "~user" are left unchanged.
    if (path == "~" || path.starts_with("~/")) return sim_.fileSystem().homeDirectory() + path.substr(1);
    return path;
}

void SimApplications::install(SimInstalledApp app) {
    {
        std::lock_guard lock(sim_.worldMutex());
        // The key is the normalized absolute path, so installing again at the same path replaces
        // the earlier entry.
        app.path = absolutePath(defaultPath(app));
        installed_[app.path] = app;
    }
    // Events are posted after the lock is released. postBundleEvents looks the bundle up again to
    // list its files.
    postBundleEvents(app.path, fseventstreameventflags::kItemCreated);
}

void SimApplications::uninstall(const std::string& bundleID) {
    std::vector<std::string> paths;
    {
        std::lock_guard lock(sim_.worldMutex());
        // Paths are collected first, because removeBundle erases entries and must not run while
        // this loop walks the map.
        for (const auto& [path, app] : installed_) {
            if (app.bundleID == bundleID) paths.push_back(path);
        }
    }
    for (const std::string& path : paths) removeBundle(path);
}

bool SimApplications::removeBundle(const std::string& rawPath) {
    const std::string path = absolutePath(rawPath);
    std::vector<std::string> gone;
    {
        std::lock_guard lock(sim_.worldMutex());
        // Only an installed bundle can be removed, not a plain folder. Any bundles nested inside
        // it go with it.
        if (!installed_.contains(path)) return false;
        for (const auto& [p, app] : installed_) {
            if (p == path || isInside(p, path)) gone.push_back(p);
        }
    }
    // Removal events are posted before the entries are erased, because postBundleEvents finds a
    // bundle's files through installedAt. Erasing first would post nothing.
    for (const std::string& p : gone) postBundleEvents(p, fseventstreameventflags::kItemRemoved);
    std::lock_guard lock(sim_.worldMutex());
    for (const std::string& p : gone) installed_.erase(p);
    return true;
}

bool SimApplications::copyBundle(const std::string& rawFrom, const std::string& rawTo) {
    const std::string from = absolutePath(rawFrom), to = absolutePath(rawTo);
    std::vector<SimInstalledApp> copies;
    {
        std::lock_guard lock(sim_.worldMutex());
        // Refused when the source is not a bundle, when the target already exists, or when the
        // target lies inside the source, which would copy the bundle into itself.
        if (!installed_.contains(from) || exists(to) || isInside(to, from)) return false;
        for (const auto& [p, app] : installed_) {
            if (p != from && !isInside(p, from)) continue;
            SimInstalledApp copy = app;
            // The source prefix is swapped for the target. For example,
            // "/Applications/A.app/Contents/B.app" copied to "/tmp/A.app" becomes
            // "/tmp/A.app/Contents/B.app".
            copy.path = to + p.substr(from.size());
            copies.push_back(std::move(copy));
        }
    }
    // install normalizes each copy's path again and posts creation events for it.
    for (SimInstalledApp& copy : copies) install(std::move(copy));
    return true;
}

void SimApplications::createFolder(const std::string& path) {
    std::lock_guard lock(sim_.worldMutex());
    folders_.insert(absolutePath(path));
}

// Ranks a bundle for lookup by bundle ID. A bundle directly inside a system folder ranks by that
// folder's index. Anything below the home Applications folder ranks next, and everything else
// ranks last. The path breaks ties, so the pair comparison prefers the lexicographically smaller
// path. CoreServices is not among these folders and ranks last.
std::pair<int, std::string> SimApplications::searchOrder(const std::string& path) const {
    const auto& folders = systemApplicationFolders();
    for (size_t i = 0; i < folders.size(); ++i) {
        if (parentOf(path) == folders[i]) return {int(i), path};
    }
    const std::string home = sim_.fileSystem().homeDirectory() + "/Applications";
    if (isInside(path, home)) return {int(folders.size()), path};
    return {int(folders.size()) + 1, path};
}

const SimInstalledApp* SimApplications::installed(const std::string& bundleID) const {
    std::lock_guard lock(sim_.worldMutex());
    const SimInstalledApp* first = nullptr;
    for (const auto& [path, app] : installed_) {
        if (app.bundleID != bundleID) continue;
        // When several bundles share an ID, the best-ranked one wins. The returned pointer stays
        // valid only until its entry is erased.
        if (!first || searchOrder(path) < searchOrder(first->path)) first = &app;
    }
    return first;
}

// The path is used exactly as given, with no tilde expansion, so callers pass absolute paths.
const SimInstalledApp* SimApplications::installedAt(const std::string& path) const {
    std::lock_guard lock(sim_.worldMutex());
    auto it = installed_.find(path);
    return it == installed_.end() ? nullptr : &it->second;
}

// A path also exists when it is an ancestor of any folder or bundle. For example, "/System" exists
// because "/System/Library/CoreServices" is a folder.
bool SimApplications::exists(const std::string& rawPath) const {
    const std::string path = absolutePath(rawPath);
    std::lock_guard lock(sim_.worldMutex());
    if (installed_.contains(path) || folders_.contains(path)) return true;
    auto under = [&](const std::string& p) { return isInside(p, path); };
    return std::any_of(folders_.begin(), folders_.end(), under) ||
           std::any_of(installed_.begin(), installed_.end(), [&](const auto& e) { return under(e.first); });
}

std::optional<std::vector<DirectoryEntry>> SimApplications::listFolder(const std::string& rawPath) const {
    const std::string path = absolutePath(rawPath);
    std::lock_guard lock(sim_.worldMutex());
    if (!exists(path)) return std::nullopt;
    std::map<std::string, DirectoryEntry> children;
    auto offer = [&](const std::string& p) {
        if (!isInside(p, path)) return;
        const size_t start = path == "/" ? 1 : path.size() + 1;
        // Only the first component below the folder is kept. For example, listing "/Applications"
        // with "/Applications/A.app/Contents" yields "A.app".
        const std::string name = p.substr(start, p.find('/', start) - start);
        if (name.empty() || name.front() == '.') return;  // hidden entries are skipped
        const std::string child = (path == "/" ? "" : path) + "/" + name;
        // Every child is reported as a directory. The third field marks whether the child is
        // itself an installed bundle. The map sorts the children and merges duplicates.
        children[child] = {child, true, installed_.contains(child)};
    };
    for (const std::string& f : folders_) offer(f);
    for (const auto& [p, app] : installed_) offer(p);
    std::vector<DirectoryEntry> out;
    for (auto& [p, entry] : children) out.push_back(std::move(entry));
    return out;
}

// Posts one event for each file of the bundle, with the change flag joined to a directory or file
// flag. Nothing is posted when the path is not an installed bundle.
void SimApplications::postBundleEvents(const std::string& path, uint32_t change) {
    const SimInstalledApp* app = installedAt(path);
    if (!app) return;
    for (const auto& [file, isDir] : bundleFiles(*app)) {
        sim_.fileEventStreams().post(file, change | (isDir ? fseventstreameventflags::kItemIsDir
                                                           : fseventstreameventflags::kItemIsFile));
    }
}

// --- The workspace ---

std::optional<std::string> SimApplications::urlForApplication(const std::string& bundleID) const {
    // An installed bundle is preferred, chosen by search order. Only if there is none is a running
    // application's bundle path used.
    sim_.record("NSWorkspace.URLForApplicationWithBundleIdentifier", Value::string(bundleID));
    std::lock_guard lock(sim_.worldMutex());
    if (const SimInstalledApp* app = installed(bundleID)) return app->path;
    // LaunchServices also knows the bundles of the applications that run.
    for (const auto& [pid, app] : sim_.apps()) {
        if (!app.terminated && app.bundleID == bundleID && app.bundlePath) return app.bundlePath;
    }
    return std::nullopt;
}

std::shared_ptr<const Image> SimApplications::iconForFile(const std::string& path) const {
    sim_.record("NSWorkspace.iconForFile", Value::string(path));
    std::lock_guard lock(sim_.worldMutex());
    // The lookup order is the bundle's own icon, then its name, then its file name. Next comes a
    // running app with that bundle path. Last is a generic icon chosen by the ".app" suffix.
    if (const SimInstalledApp* app = installedAt(path)) {
        if (app->icon) return std::make_shared<const Image>(*app->icon);
        // A bundle without a name of its own shows its file's.
        if (!app->name.empty()) return namedIcon(app->name);
        std::string file = path.substr(path.rfind('/') + 1);
        // "/Apps/Foo.app" gives "Foo". A file name without a dot is used whole.
        return namedIcon(file.substr(0, file.rfind('.')));
    }
    for (const auto& [pid, app] : sim_.apps()) {
        if (app.bundlePath == path) return namedIcon(app.name);
    }
    return namedIcon(endsWith(path, ".app") ? kGenericApplicationIconName : kGenericDocumentIconName);
}

std::shared_ptr<const Image> SimApplications::iconForContentType(const std::string& contentType) const {
    sim_.record("NSWorkspace.iconForContentType", Value::string(contentType));
    // Only the application-bundle content type gets the application icon. Every other type gets
    // the document icon.
    return namedIcon(contentType == kContentTypeApplicationBundle ? kGenericApplicationIconName
                                                                  : kGenericDocumentIconName);
}

std::optional<Value> SimApplications::bundleInfoDictionary(const std::string& path) const {
    sim_.record("NSBundle.infoDictionary", Value::string(path));
    std::lock_guard lock(sim_.worldMutex());
    if (const SimInstalledApp* app = installedAt(path)) {
        // A bundle that does not open has no readable dictionary.
        if (!app->opens) return std::nullopt;
        if (app->infoDictionary) return app->infoDictionary;
        // Without an explicit dictionary one is built in which the name also serves as the
        // executable. The identifier and display name are added only when they are set.
        Value::Dictionary info{{"CFBundleName", Value::string(app->name)},
                               {"CFBundleExecutable", Value::string(app->name)}};
        if (!app->bundleID.empty()) info["CFBundleIdentifier"] = Value::string(app->bundleID);
        if (app->displayName) info["CFBundleDisplayName"] = Value::string(*app->displayName);
        return Value::dictionary(std::move(info));
    }
    // A running app that is not installed still yields a minimal dictionary built from its bundle
    // path.
    for (const auto& [pid, app] : sim_.apps()) {
        if (app.bundlePath != path) continue;
        Value::Dictionary info{{"CFBundleName", Value::string(app.name)},
                               {"CFBundleExecutable", Value::string(app.name)}};
        if (app.bundleID) info["CFBundleIdentifier"] = Value::string(*app.bundleID);
        return Value::dictionary(std::move(info));
    }
    return std::nullopt;
}

void SimApplications::openApplication(const std::string& path) {
    // No check that the bundle exists is made here. A missing bundle simply launches nothing
    // later.
    sim_.record("NSWorkspace.openApplication", Value::string(path));
    // LaunchServices does the work later and reports to a completion handler we do not give.
    openBundleLater(path);
}

bool SimApplications::openFile(const std::string& path) {
    sim_.record("NSWorkspace.open", Value::string(path));
    // The check happens now, but the launch happens later. A bundle removed in between is then
    // neither launched nor reported.
    if (!installedAt(path)) return false;
    openBundleLater(path);
    return true;
}

void SimApplications::openBundleLater(const std::string& path) {
    sim_.runtime().mainQueue()->async([this, path] {
        std::optional<SimInstalledApp> bundle;
        std::optional<int32_t> running;
        {
            std::lock_guard lock(sim_.worldMutex());
            // The bundle is copied, because the pointer from installedAt may be invalidated once
            // the lock is released.
            if (const SimInstalledApp* app = installedAt(path)) bundle = *app;
            for (const auto& [pid, app] : sim_.apps()) {
                if (app.terminated) continue;
                // A running app matches by the same bundle path or by the same non-empty bundle
                // ID. A match is brought forward instead of being launched a second time.
                if (app.bundlePath == path ||
                    (bundle && !bundle->bundleID.empty() && app.bundleID == bundle->bundleID)) {
                    running = pid;
                    break;
                }
            }
        }
        if (running) {
            sim_.bringAppForward(*running);
        } else if (bundle) {
            // The launch and activation happen after the lock is released.
            sim_.activateApp(launch(*bundle));
        }
    });
}

int32_t SimApplications::launch(const SimInstalledApp& app) {
    SimAppSpec spec;
    // An empty bundle ID leaves the spec's ID unset rather than empty.
    if (!app.bundleID.empty()) spec.bundleID = app.bundleID;
    spec.name = app.name;
    spec.policy = app.policy;
    spec.bundlePath = app.path;
    int32_t pid = sim_.launchApp(std::move(spec));
    // Windows open in the listed order, each owned by the new process.
    for (const std::string& title : app.windowsOnLaunch) {
        SimWindowSpec window;
        window.pid = pid;
        window.title = title;
        sim_.openWindow(std::move(window));
    }
    return pid;
}

// --- Running applications ---

std::shared_ptr<const Image> SimApplications::runningApplicationIcon(int32_t pid) const {
    sim_.record("NSRunningApplication.icon", Value::number(pid));
    std::lock_guard lock(sim_.worldMutex());
    const SimApp* app = sim_.app(pid);
    // Gives no icon for an unknown or unlisted app, or for one marked as having no icon. Otherwise
    // the installed bundle's own icon is preferred over the icon named after the app.
    if (!app || !app->listed || withoutIcon.contains(pid)) return nullptr;
    if (app->bundlePath) {
        if (const SimInstalledApp* bundle = installedAt(*app->bundlePath); bundle && bundle->icon)
            return std::make_shared<const Image>(*bundle->icon);
    }
    return namedIcon(app->name);
}

// Requests to come forward or to quit may come from any thread (an application's worker): they
// read and change the world under its lock, and what they set in motion runs without it.

bool SimApplications::activateFrom(int32_t pid, int32_t fromPID, uint32_t options) {
    sim_.record("NSRunningApplication.activateFromApplication",
                Value::array({Value::number(pid), Value::number(fromPID), Value::number(options)}));
    {
        std::lock_guard lock(sim_.worldMutex());
        const SimApp* app = sim_.app(pid);
        if (!app || app->terminated || refuseCooperativeActivation) return false;
        // Only the active application can hand activation on, and our own only to whom it yielded.
        if (sim_.frontmostPID() != fromPID) return false;
        // When the hand-off comes from our own app, the target must be the app we yielded to.
        // Handing activation to ourselves is allowed.
        if (fromPID == sim_.ownPID() && pid != fromPID && yieldedTo != pid) return false;
        // Any successful hand-off consumes the yield, so one yield permits one activation.
        yieldedTo.reset();
    }
    sim_.bringAppForward(pid, (options & activation::kActivateAllWindows) != 0);
    return true;
}

bool SimApplications::activate(int32_t pid, uint32_t options) {
    sim_.record("NSRunningApplication.activateWithOptions",
                Value::array({Value::number(pid), Value::number(options)}));
    {
        std::lock_guard lock(sim_.worldMutex());
        const SimApp* app = sim_.app(pid);
        // Unlike activateFrom, this ignores which app is frontmost and any yield.
        if (!app || app->terminated || refuseActivation.contains(pid)) return false;
    }
    sim_.bringAppForward(pid, (options & activation::kActivateAllWindows) != 0);
    return true;
}

void SimApplications::answersAgain(int32_t pid) {
    // The input that waited in its queue is handled first, as it came before.
    sim_.eventTaps().answersAgain(pid);
    bool quits = false;
    {
        std::lock_guard lock(sim_.worldMutex());
        // A quit that arrived while the app was hung is carried out now, after its queued input.
        quits = pendingQuits_.erase(pid) > 0;
    }
    if (quits) quitLater(pid);
}

void SimApplications::yieldActivation(int32_t pid) {
    sim_.record("NSApp.yieldActivation", Value::number(pid));
    std::lock_guard lock(sim_.worldMutex());
    // Every yield is recorded. The target is remembered only when we are frontmost, so a yield
    // made in the background permits nothing.
    yields.push_back({pid, std::nullopt});
    if (sim_.frontmostPID() == sim_.ownPID()) yieldedTo = pid;
}

bool SimApplications::terminate(int32_t pid) {
    sim_.record("NSRunningApplication.terminate", Value::number(pid));
    {
        std::lock_guard lock(sim_.worldMutex());
        const SimApp* app = sim_.app(pid);
        if (!app || app->terminated) return false;
        // A hung app gets its quit deferred until answersAgain, yet the call still reports
        // success. Repeated requests while it is hung collapse into one.
        if (sim_.accessibility().isHung(pid)) {
            pendingQuits_.insert(pid);
            return true;
        }
    }
    quitLater(pid);
    return true;
}

void SimApplications::quitLater(int32_t pid) {
    {
        std::lock_guard lock(sim_.worldMutex());
        // An app that declines termination drops the request silently. The caller has already been
        // told that it succeeded.
        if (declineTermination.contains(pid)) return;
    }
    // The application handles the request in its own run loop, after the caller's turn.
    sim_.runtime().mainQueue()->async([this, pid] { sim_.terminateApp(pid); });
}

// Keeps each pid once, with the most recent activation last. No lock is taken here.
void SimApplications::noteActivated(int32_t pid) {
    std::erase(activations_, pid);
    activations_.push_back(pid);
}

// Candidates exclude the leaving app, our own app, and any app that is terminated, hidden or
// prohibited from activation. The first choice is the owner of the topmost visible normal-layer
// window, then Finder, then the most recently activated candidate.
std::optional<int32_t> SimApplications::nextFrontmost(int32_t leaving) const {
    std::lock_guard lock(sim_.worldMutex());
    auto canComeForward = [&](int32_t pid) {
        const SimApp* a = sim_.app(pid);
        return pid != leaving && pid != sim_.ownPID() && a && !a->terminated && !a->hidden &&
               a->policy != ActivationPolicy::prohibited;
    };
    const SimWindow* front = nullptr;
    for (const auto& [id, w] : sim_.windows()) {
        if (w.layer != 0 || w.alpha <= 0 || !sim_.isOnScreen(w) || !canComeForward(w.ownerPID)) continue;
        if (!front || w.z > front->z) front = &w;
    }
    if (front) return front->ownerPID;
    for (const auto& [pid, a] : sim_.apps()) {
        if (a.bundleID == kSimFinderBundleID && canComeForward(pid)) return pid;
    }
    for (auto it = activations_.rbegin(); it != activations_.rend(); ++it) {
        if (canComeForward(*it)) return *it;
    }
    return std::nullopt;
}

void SimApplications::yieldActivation(const std::string& bundleID) {
    sim_.record("NSApp.yieldActivation", Value::string(bundleID));
    std::lock_guard lock(sim_.worldMutex());
    // A pid of 0 marks a yield by bundle ID in the recorded list.
    yields.push_back({0, bundleID});
    if (sim_.frontmostPID() != sim_.ownPID()) return;
    for (const auto& [pid, app] : sim_.apps()) {
        // If several running apps share the ID, the last one in iteration order becomes the
        // target.
        if (!app.terminated && app.bundleID == bundleID) yieldedTo = pid;
    }
}

// --- The services' entry points ---

std::optional<std::string> SimWorkspace::urlForApplication(const std::string& bundleIdentifier) {
    return sim_.applications().urlForApplication(bundleIdentifier);
}
std::shared_ptr<const Image> SimWorkspace::iconForFile(const std::string& path) {
    return sim_.applications().iconForFile(path);
}
std::shared_ptr<const Image> SimWorkspace::iconForContentType(const std::string& contentType) {
    return sim_.applications().iconForContentType(contentType);
}
std::optional<Value> SimWorkspace::bundleInfoDictionary(const std::string& path) {
    return sim_.applications().bundleInfoDictionary(path);
}
void SimWorkspace::openApplication(const std::string& path) {
    sim_.applications().openApplication(path);
}
RunningApplication SimWorkspace::currentApplication() {
    // With no running entry for our own process, a record holding only our pid is returned.
    if (auto self = runningApplication(sim_.ownPID())) return *self;
    RunningApplication self;
    self.processIdentifier = sim_.ownPID();
    return self;
}
std::shared_ptr<const Image> SimWorkspace::runningApplicationIcon(int32_t pid) {
    return sim_.applications().runningApplicationIcon(pid);
}
bool SimWorkspace::activateApplicationFrom(int32_t pid, int32_t fromPID, uint32_t options) {
    return sim_.applications().activateFrom(pid, fromPID, options);
}
bool SimWorkspace::activateApplication(int32_t pid, uint32_t options) {
    return sim_.applications().activate(pid, options);
}

bool SimWorkspace::terminateApplication(int32_t pid) {
    return sim_.applications().terminate(pid);
}

bool SimWorkspace::openURL(const std::string& url) {
    return sim_.applications().openURL(url);
}

bool SimWorkspace::openFile(const std::string& path) {
    return sim_.applications().openFile(path);
}

bool SimApplications::openURL(const std::string& url) {
    sim_.record("NSWorkspace.open", Value::string(url));
    const size_t colon = url.find(':');
    // The URL needs a scheme before the colon. "mailto:x" is accepted, while ":x" and strings
    // without a colon are refused. Every attempt is recorded, but only accepted URLs are kept as
    // opened.
    if (!isValidURLString(url) || colon == std::string::npos || colon == 0 || refusedURLs.contains(url))
        return false;
    openedURLs.push_back(url);
    return true;
}

void SimWindowing::yieldActivation(int32_t pid) {
    // The main-thread check happens here, before the shared logic runs.
    requireMainThread(sim_, "NSApp.yieldActivation");
    sim_.applications().yieldActivation(pid);
}

void SimWindowing::yieldActivationToApplicationWithBundleIdentifier(const std::string& bundleIdentifier) {
    requireMainThread(sim_, "NSApp.yieldActivation");
    sim_.applications().yieldActivation(bundleIdentifier);
}

}  // namespace qv
