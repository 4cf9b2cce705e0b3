/*
 * Keeps mirror bars, keyed by desktop and screen-list index, on screens that none of the given
 * desktops maps to. sync finds the occupied screens, closes mirrors whose desktop is absent, whose
 * screen became occupied or whose index is past the list, then asks the host for a mirror per
 * desktop and free screen. reposition lays existing mirrors on the screen now at their index.
 * coveredScreens reports the screens that carry a bar or a mirror.
 */
#include "bar/MirrorBars.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "bar/BarGeometry.h"

namespace qv {

std::shared_ptr<MirrorBars> MirrorBars::create(Platform& platform, const SpaceWindows& spaceWindows,
                                               std::shared_ptr<UserSettings> settings, Host& host) {
    return std::make_shared<MirrorBars>(Token{}, platform, spaceWindows, std::move(settings), host);
}

MirrorBars::MirrorBars(Token, Platform& platform, const SpaceWindows& spaceWindows,
                       std::shared_ptr<UserSettings> settings, Host& host)
    : platform_(platform), spaceWindows_(spaceWindows), settings_(std::move(settings)), host_(host) {}

// Results are cached per display name and index, so three desktops on one display cost a single
// screenIndex lookup. The views point into desktops, which outlives the map.
std::vector<std::optional<size_t>> MirrorBars::screenIndices(const std::vector<SpaceInfo>& desktops,
                                                             const std::vector<Screen>& screens) const {
    // Keyed by views into the desktops: a display's name is not copied for each of its desktops.
    std::map<std::pair<std::string_view, int64_t>, std::optional<size_t>> known;
    std::vector<std::optional<size_t>> out;
    out.reserve(desktops.size());
    for (const SpaceInfo& space : desktops) {
        const auto key = std::make_pair(std::string_view(space.displayIdentifier), space.displayIndex);
        auto it = known.find(key);
        // An unmatched display caches nullopt too, so it is looked up only once.
        if (it == known.end()) it = known.emplace(key, spaceWindows_.screenIndex(space, screens)).first;
        out.push_back(it->second);
    }
    return out;
}

std::vector<Screen> MirrorBars::coveredScreens(const std::vector<SpaceInfo>& desktops,
                                               const std::vector<Screen>& screens) const {
    std::set<size_t> indices;
    for (const auto& index : screenIndices(desktops, screens)) {
        if (index) indices.insert(*index);
    }
    // The screens of current mirrors count as covered alongside the desktops' own.
    for (const auto& [key, panel] : mirrorPanels_) indices.insert(key.screenIndex);
    std::vector<std::optional<uint32_t>> numbers;
    numbers.reserve(screens.size());
    for (const Screen& s : screens) numbers.push_back(SpaceWindows::displayID(s));
    std::vector<Screen> out;
    // coveredScreenIndices keeps at most one screen per display number.
    for (size_t index : coveredScreenIndices(indices, numbers)) out.push_back(screens[index]);
    return out;
}

std::vector<MirrorBars::Key> MirrorBars::sync(const std::vector<SpaceInfo>& desktops,
                                              const std::vector<Screen>& screens) {
    // With the setting off, every mirror closes and none is made, so the caller gets an empty
    // list.
    if (!settings_->data->showOnAllDisplays) {
        removeAll();
        return {};
    }
    std::set<size_t> occupied;
    std::set<uint64_t> desktopIDs;
    for (const SpaceInfo& space : desktops) desktopIDs.insert(space.spaceID);
    for (const auto& index : screenIndices(desktops, screens)) {
        if (index) occupied.insert(*index);
    }
    std::vector<size_t> mirrorIndices;
    // Free screens are those no desktop maps to: with three screens and desktops on 0 and 2, only
    // screen 1 gets mirrors.
    for (size_t i = 0; i < screens.size(); ++i) {
        if (!occupied.contains(i)) mirrorIndices.push_back(i);
    }
    for (auto it = mirrorPanels_.begin(); it != mirrorPanels_.end();) {
        const Key& key = it->first;
        // A mirror stays only while its desktop is listed, its screen is still free and its index
        // is within the list.
        if (desktopIDs.contains(key.spaceID) && !occupied.contains(key.screenIndex) &&
            key.screenIndex < screens.size()) {
            ++it;
            continue;
        }
        host_.closePanel(*it->second);
        it = mirrorPanels_.erase(it);
    }
    std::vector<Key> created;
    // Every desktop gets a mirror on every free screen, so two desktops and one free screen give
    // two mirrors. Only the new keys are returned.
    for (const SpaceInfo& space : desktops) {
        for (size_t index : mirrorIndices) {
            const Key key{space.spaceID, index};
            if (mirrorPanels_.contains(key)) continue;
            mirrorPanels_[key] = host_.makeBarPanel(space, index, screens[index]);
            created.push_back(key);
        }
    }
    return created;
}

void MirrorBars::reposition() {
    const auto screens = platform_.displays.screens();
    // A mirror whose screen is gone keeps its frame until the next sync closes it.
    for (const auto& [key, panel] : mirrorPanels_) {
        // Indices past the current list are skipped, not clamped.
        if (key.screenIndex >= screens.size()) continue;
        const Screen& screen = screens[key.screenIndex];
        host_.layPanel(*panel, screen);
        panel->setDisplayID(SpaceWindows::displayID(screen));
    }
}

void MirrorBars::removeAll() {
    // Each panel goes through the host so that what it opened closes with it.
    for (const auto& [key, panel] : mirrorPanels_) host_.closePanel(*panel);
    mirrorPanels_.clear();
}

}  // namespace qv
