/*
 * Works out, from a stored settings record alone, which stored shortcuts cannot be in force and
 * why, and installs that as the settings' rule for setting them aside. Each shortcut is checked in
 * the order switcher, launcher, snap keys, against only the ones that survived before it.
 * setAsideRefusedShortcuts wraps storedShortcutRefusals in a rule that turns each refusal into an
 * entry keyed by which shortcut it is.
 */
#include "settings/StoredShortcuts.h"

#include "model/UserSettings.h"
#include "settings/ShortcutRecorderView.h"
#include "settings/WindowSwitcherShortcutView.h"
#include "tiling/SnapKeyRules.h"

namespace qv {

namespace {

std::optional<KeyboardShortcut> pair(const std::optional<uint32_t>& keyCode,
                                     const std::optional<uint32_t>& modifiers) {
    // A shortcut exists only when both key code and modifiers are stored; either one missing gives
    // none.
    if (!keyCode || !modifiers) return std::nullopt;
    return KeyboardShortcut{*keyCode, *modifiers};
}

}  // namespace

StoredShortcutRefusals storedShortcutRefusals(const UserSettingsData& stored, bool switcherSupported,
                                              bool tilingSupported) {
    StoredShortcutRefusals refusals;
    std::optional<KeyboardShortcut> switcher;
    if (switcherSupported) {
        // When supported, the switcher starts at the default, and its own stored shortcut replaces
        // it only if that passes the switcher rule, with nothing before it to clash with.
        switcher = UserSettings::kDefaultWindowSwitcherShortcut;
        if (auto own = pair(stored.windowSwitcherKeyCode, stored.windowSwitcherModifiers)) {
            refusals.switcher = switcherShortcutRejection(*own, std::nullopt);
            if (!refusals.switcher) switcher = own;
        }
    }
    std::optional<KeyboardShortcut> launcher = pair(stored.hotkeyKeyCode, stored.hotkeyModifiers);
    if (launcher) {
        // The launcher is checked against the switcher in force, default or its own, and not
        // against the snap keys, which give way to it.
        refusals.launcher = launcherShortcutRejection(*launcher, switcher, std::nullopt);
        // A refused launcher is dropped so that the snap keys are not checked against it.
        if (refusals.launcher) launcher.reset();
    }
    if (tilingSupported && stored.keyboardSnapModifiers) {
        refusals.snapKeys =
            snapKeysRejectionReason(SnapKeyModifiers{*stored.keyboardSnapModifiers}, launcher,
                                    switcher.value_or(UserSettings::kDefaultWindowSwitcherShortcut));
    }
    return refusals;
}

void setAsideRefusedShortcuts(UserSettings& settings, bool switcherSupported, bool tilingSupported) {
    using Which = UserSettings::StoredShortcut;
    // The rule recomputes from whichever record it is given, with the two feature flags captured
    // by value.
    settings.setShortcutRule([switcherSupported, tilingSupported](const UserSettingsData& record) {
        const StoredShortcutRefusals refusals =
            storedShortcutRefusals(record, switcherSupported, tilingSupported);
        UserSettings::SetAsideShortcuts setAside;
        if (refusals.switcher) setAside.emplace(Which::switcher, *refusals.switcher);
        if (refusals.launcher) setAside.emplace(Which::launcher, *refusals.launcher);
        if (refusals.snapKeys) setAside.emplace(Which::snapKeys, *refusals.snapKeys);
        return setAside;
    });
}

}  // namespace qv
