/*
 * Owns the user's settings record: loads it at construction, publishes every change through data,
 * and writes it back after a debounce or at termination. Every setter goes through update, which
 * changes a copy and stops when nothing differs; otherwise it re-runs the shortcut rule, publishes
 * and schedules a save. A file that existed but could not be read is copied aside before the first
 * save replaces it, and it also keeps start-up from pushing the default login-item wish onto the
 * system.
 */
#include "model/UserSettings.h"

#include <algorithm>
#include <stdexcept>

namespace qv {

namespace {

// Keeps the main application's login item in the wanted state, through the login-item service.
class LoginItemController {
  public:
    // Holds a reference: the service must outlive the controller, which here lives within one
    // call.
    explicit LoginItemController(LoginItems& service) : service_(service) {}

    // Returns the state the service reports afterwards; its errors are dropped.
    bool setEnabled(bool wanted) {
        // Asked first so a state that already matches makes no register or unregister call.
        bool enabled = isEnabled();
        if (enabled == wanted) return enabled;
        if (wanted) {
            (void)service_.registerMainApp();
        } else {
            (void)service_.unregisterMainApp();
        }
        // Read again, so the caller gets what the service reports, not what was asked for.
        return isEnabled();
    }

    // Requires approval and not found count as off.
    bool isEnabled() { return service_.mainAppStatus() == LoginItemStatus::enabled; }

  private:
    LoginItems& service_;
};

// One function-local slot shared by shared() and setShared(), made on first use.
std::shared_ptr<UserSettings>& sharedSlot() {
    static std::shared_ptr<UserSettings> instance;
    return instance;
}

// Enough names for every unreadable file a user could plausibly collect; past them we give up
// saving rather than lose one.
constexpr int kMaxBackups = 100;

}  // namespace

std::shared_ptr<UserSettings> UserSettings::create(Platform& platform) {
    // Plain new because the constructor is private.
    std::shared_ptr<UserSettings> settings(new UserSettings(platform));
    // Only after the shared_ptr exists: an update here schedules a save through weak_from_this,
    // which is empty inside the constructor; observeTermination needs it too.
    settings->reconcileRunAtLoginState();
    settings->observeTermination();
    return settings;
}

UserSettings& UserSettings::shared() {
    auto& instance = sharedSlot();
    // Throws rather than hand out a reference to nothing.
    if (!instance) throw std::logic_error("UserSettings::shared() used before setShared()");
    return *instance;
}

void UserSettings::setShared(std::shared_ptr<UserSettings> settings) {
    sharedSlot() = std::move(settings);
}

UserSettings::UserSettings(Platform& platform)
    : runtime_(platform.runtime),
      fileSystem_(platform.fileSystem),
      loginItems_(platform.loginItems),
      system_(platform.system),
      notifications_(platform.notifications) {
    // The defaults depend on the system's major version.
    int osVersion = system_.operatingSystemMajorVersion();
    auto folders = fileSystem_.applicationSupportDirectories();
    // No folder: defaults in memory only, fileURL_ stays empty and saveNow never writes.
    if (folders.empty()) {
        data.set(UserSettingsData::defaults(osVersion));
        return;
    }
    std::string folder = folders.front() + "/quillVorn";
    fileURL_ = folder + "/settings.json";
    (void)fileSystem_.createDirectory(folder);  // a failure shows as a missing file

    std::optional<UserSettingsData> loaded;
    if (fileSystem_.fileExists(*fileURL_)) {
        // A file that exists but cannot be read leaves loaded empty, just as one that fails to
        // decode.
        if (auto bytes = fileSystem_.contentsOfFile(*fileURL_))
            loaded = decodeUserSettings(*bytes, osVersion);
        // Set only when the file existed and gave nothing; a missing file is a plain start from
        // defaults.
        mustKeepUnreadableFile_ = !loaded;
        startedFromUnreadableFile_ = !loaded;
    }
    data.set(loaded ? std::move(*loaded) : UserSettingsData::defaults(osVersion));
}

UserSettings::~UserSettings() {
    // Cancels the pending debounced save; its weak pointer could no longer lock anyway.
    if (saveDebounceWork_) saveDebounceWork_->cancel();
}

template <class Change>
void UserSettings::update(Change&& change) {
    // A copy, so the change can be compared with the published record before anyone is told.
    UserSettingsData copy = data.get();
    change(copy);
    // Unchanged record: no rule, no publish, no save; e.g. setHideDock(true) while hideDock is
    // already true does nothing.
    if (copy == data.get()) return;
    // Set before data.set, so readers told of the new record already see its set-aside shortcuts.
    if (shortcutRule_) setAside_ = shortcutRule_(copy);
    data.set(std::move(copy));
    scheduleSave();
}

void UserSettings::setBarSize(BarSize size) {
    update([&](UserSettingsData& d) { d.barSize = std::string(rawValue(size)); });
}

BarTheme UserSettings::theme() const {
    // An unknown stored text falls back at each read; the stored text is left as written.
    return barThemeFromRawValue(data->theme).value_or(defaultBarTheme(system_.operatingSystemMajorVersion()));
}

void UserSettings::setTheme(BarTheme theme) {
    update([&](UserSettingsData& d) { d.theme = std::string(rawValue(theme)); });
}

void UserSettings::setScrollUpSpaceSwitch(SpaceScrollUpBehavior behavior) {
    update([&](UserSettingsData& d) { d.scrollUpSpaceSwitch = std::string(rawValue(behavior)); });
}

void UserSettings::setHotkeyKeyCode(std::optional<uint32_t> keyCode) {
    update([&](UserSettingsData& d) { d.hotkeyKeyCode = keyCode; });
}

void UserSettings::setHotkeyModifiers(std::optional<uint32_t> modifiers) {
    update([&](UserSettingsData& d) { d.hotkeyModifiers = modifiers; });
}

void UserSettings::setGroupWindowsByApp(bool on) {
    update([&](UserSettingsData& d) { d.groupWindowsByApp = on; });
}
void UserSettings::setShowChipTitles(bool on) {
    update([&](UserSettingsData& d) { d.showChipTitles = on; });
}
void UserSettings::setShowWindowNamesInChips(bool on) {
    update([&](UserSettingsData& d) { d.showWindowNamesInChips = on; });
}
void UserSettings::setHideDock(bool on) {
    update([&](UserSettingsData& d) { d.hideDock = on; });
}
void UserSettings::setShowOnAllDisplays(bool on) {
    update([&](UserSettingsData& d) { d.showOnAllDisplays = on; });
}
void UserSettings::setWindowSwitcherEnabled(bool on) {
    update([&](UserSettingsData& d) { d.windowSwitcherEnabled = on; });
}
void UserSettings::setSnapLayoutsEnabled(bool on) {
    update([&](UserSettingsData& d) { d.snapLayoutsEnabled = on; });
}
void UserSettings::setResizeAdjacentWindowsEnabled(bool on) {
    update([&](UserSettingsData& d) { d.resizeAdjacentWindowsEnabled = on; });
}
void UserSettings::setKeyboardSnapEnabled(bool on) {
    update([&](UserSettingsData& d) { d.keyboardSnapEnabled = on; });
}

std::optional<SnapKeyModifiers> UserSettings::keyboardSnapModifiers() const {
    const auto& bits = data->keyboardSnapModifiers;
    // Reads as none when the bits fail holdsTwoModifiers or the rule set them aside; the stored
    // bits stay.
    if (!bits || !SnapKeyModifiers{*bits}.holdsTwoModifiers() || setAside_.contains(StoredShortcut::snapKeys))
        return std::nullopt;
    return SnapKeyModifiers{*bits};
}

void UserSettings::setKeyboardSnapModifiers(std::optional<SnapKeyModifiers> modifiers) {
    update([&](UserSettingsData& d) {
        d.keyboardSnapModifiers = modifiers ? std::optional<uint32_t>(modifiers->rawValue) : std::nullopt;
    });
}

KeyboardShortcut UserSettings::windowSwitcherShortcut() const {
    const UserSettingsData& d = data.get();
    // Either half missing, or set aside, reads as the default.
    if (!d.windowSwitcherKeyCode || !d.windowSwitcherModifiers ||
        setAside_.contains(StoredShortcut::switcher))
        return kDefaultWindowSwitcherShortcut;
    return KeyboardShortcut{*d.windowSwitcherKeyCode, *d.windowSwitcherModifiers};
}

void UserSettings::setWindowSwitcherShortcut(KeyboardShortcut shortcut) {
    update([&](UserSettingsData& d) {
        // The default is stored as both halves absent, which windowSwitcherShortcut reads back as
        // the default.
        if (shortcut == kDefaultWindowSwitcherShortcut) {
            d.windowSwitcherKeyCode.reset();
            d.windowSwitcherModifiers.reset();
        } else {
            d.windowSwitcherKeyCode = shortcut.keyCode;
            d.windowSwitcherModifiers = shortcut.modifiers;
        }
    });
}

void UserSettings::setShortcutRule(ShortcutRule rule) {
    shortcutRule_ = std::move(rule);
    // Applied at once to the current record; no rule means nothing set aside.
    SetAsideShortcuts setAside = shortcutRule_ ? shortcutRule_(data.get()) : SetAsideShortcuts{};
    if (setAside == setAside_) return;
    setAside_ = std::move(setAside);
    // Republished with the same record so readers see the new set-aside shortcuts; nothing is
    // saved, since the record did not change.
    data.set(data.get());  // what is in force changed, though the record did not
}

std::optional<std::string> UserSettings::setAsideReason(StoredShortcut which) const {
    auto it = setAside_.find(which);
    return it == setAside_.end() ? std::nullopt : std::optional(it->second);
}

std::optional<KeyboardShortcut> UserSettings::storedLauncherShortcut() const {
    const UserSettingsData& d = data.get();
    if (!d.hotkeyKeyCode || !d.hotkeyModifiers || setAside_.contains(StoredShortcut::launcher))
        return std::nullopt;
    return KeyboardShortcut{*d.hotkeyKeyCode, *d.hotkeyModifiers};
}

void UserSettings::setPinnedApps(std::vector<PinnedAppRecord> pins) {
    update([&](UserSettingsData& d) { d.pinnedApps = std::move(pins); });
}

void UserSettings::setRunAtLogin(bool on) {
    // The login item is changed first; the record then takes what the service reports, and update
    // does nothing if that equals the stored value.
    bool reported = LoginItemController(loginItems_).setEnabled(on);
    update([&](UserSettingsData& d) { d.runAtLogin = reported; });
}

std::vector<std::string> UserSettings::chipOrder(const std::string& desktopKey) const {
    // A copy; empty for a desktop key with no entry.
    auto it = data->chipOrderByDesktop.find(desktopKey);
    return it == data->chipOrderByDesktop.end() ? std::vector<std::string>{} : it->second;
}

void UserSettings::setChipOrder(std::vector<std::string> appKeys, const std::string& desktopKey) {
    update([&](UserSettingsData& d) {
        // An empty order erases the entry instead of storing an empty list.
        if (appKeys.empty()) {
            d.chipOrderByDesktop.erase(desktopKey);
        } else {
            d.chipOrderByDesktop[desktopKey] = std::move(appKeys);
        }
    });
}

void UserSettings::setWindowTilingDisabled(bool disabled, const std::string& displayIdentifier) {
    update([&](UserSettingsData& d) {
        // Removed first so a display is listed at most once; e.g. [A, B] with A disabled again
        // becomes [B, A].
        std::erase(d.windowTilingDisabledDisplays, displayIdentifier);
        if (disabled) d.windowTilingDisabledDisplays.push_back(displayIdentifier);
    });
}

void UserSettings::scheduleSave() {
    // Each change cancels the last timer: five changes 0.1 s apart give one save 0.5 s after the
    // last.
    if (saveDebounceWork_) saveDebounceWork_->cancel();
    // Weak, so a waiting save neither keeps the settings alive nor runs after they are gone.
    std::weak_ptr<UserSettings> weak = weak_from_this();
    saveDebounceWork_ = makeWorkItem([weak] {
        if (auto self = weak.lock()) self->saveNow();
    });
    runtime_.mainQueue()->asyncAfter(saveDebounceInterval_, saveDebounceWork_);
}

void UserSettings::saveNow() {
    if (!fileURL_) return;
    // A file we could not read may still hold everything the user had: never replace it before a
    // copy of it is safe.
    if (mustKeepUnreadableFile_ && !keepUnreadableFile()) return;
    (void)fileSystem_.writeAtomically(*fileURL_, encodeUserSettings(data.get()));
}

// True once the unreadable file is copied, already copied or gone, clearing the flag so later
// saves skip this; false leaves the flag set and saveNow writes nothing.
bool UserSettings::keepUnreadableFile() {
    const std::string& path = *fileURL_;
    if (!fileSystem_.fileExists(path)) {
        mustKeepUnreadableFile_ = false;  // gone meanwhile: nothing left to lose
        return true;
    }
    // Read once to compare with each existing backup; if it cannot be read, no backup counts as a
    // match.
    auto original = fileSystem_.contentsOfFile(path);
    for (int n = 0; n < kMaxBackups; ++n) {
        // Names tried in order: the .bak path, then .bak.1 up to .bak.99.
        std::string candidate = n == 0 ? backupPath(path) : backupPath(path) + "." + std::to_string(n);
        if (fileSystem_.fileExists(candidate)) {
            // An earlier copy of the very same bytes is as good as a new one; any other file there
            // is an older backup and stays.
            if (original && fileSystem_.contentsOfFile(candidate) == original) {
                mustKeepUnreadableFile_ = false;
                return true;
            }
            continue;
        }
        // The first free name takes the copy; a failed copy refuses this save, and the next save
        // starts again from .bak.
        if (!fileSystem_.copyItem(path, candidate)) return false;
        mustKeepUnreadableFile_ = false;
        return true;
    }
    // All 100 names hold other files: saving stays off.
    return false;
}

void UserSettings::reconcileRunAtLoginState() {
    LoginItemController controller(loginItems_);
    bool stored = data->runAtLogin;
    // The user's wish was in the file we could not read; the default is no wish. Bringing the
    // system to it would unregister a login item the user had asked for: the system's state holds.
    bool reported = startedFromUnreadableFile_ ? controller.isEnabled() : controller.setEnabled(stored);
    // The reported state is stored only when it differs, through update, so it is published and
    // saved.
    if (reported != stored) update([&](UserSettingsData& d) { d.runAtLogin = reported; });
}

void UserSettings::observeTermination() {
    std::weak_ptr<UserSettings> weak = weak_from_this();
    // Without a queue the handler runs while the notification is posted: the file is written
    // before the application goes away.
    terminationSubscription_ = notifications_.addObserver(notifications::kApplicationWillTerminate, nullptr,
                                                          [weak](const Notification&) {
                                                              // The settings are already gone: nothing to save.
                                                              auto self = weak.lock();
                                                              if (!self) return;
                                                              // The debounce is cancelled and dropped so the same
                                                              // record is not written again later, then saved at
                                                              // once.
                                                              if (self->saveDebounceWork_)
                                                                  self->saveDebounceWork_->cancel();
                                                              self->saveDebounceWork_.reset();
                                                              self->saveNow();
                                                          });
}

}  // namespace qv
