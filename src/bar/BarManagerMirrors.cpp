// The bar content of each panel, and the mirror bars on displays without desktops of their own.
#include <algorithm>
#include <set>

#include "bar/BarGeometry.h"
#include "bar/BarManager.h"
#include "bar_views/ThumbnailHoverController.h"

namespace qv {

// --- Content ---

std::shared_ptr<BarContentView> BarManager::makeBarContentView(uint64_t spaceID, size_t screenIndex,
                                                               const std::shared_ptr<BarPanel>& panel) {
    // The metrics are a copy: kept until the content is replaced.
    auto view = std::make_shared<BarContentView>(platform_, BarContentView::Setup{.viewModel = viewModel_,
                                                                                  .pinStore = pinStore_,
                                                                                  .settings = settings_,
                                                                                  .spaceID = spaceID,
                                                                                  .screenIndex = screenIndex,
                                                                                  .metrics = metrics_});
    // The callbacks hold the manager and the panel weakly: the panel owns the view.
    std::weak_ptr<BarManager> weakSelf = weak_from_this();
    std::weak_ptr<BarPanel> weakPanel = panel;
    view->onMenuTapped = [weakSelf, weakPanel] {
        auto self = weakSelf.lock();
        auto anchor = weakPanel.lock();
        // Unlike a toggle through the launcher, this opens the launcher above this panel or
        // dismisses the open one, as showAppLauncher does.
        if (self && anchor) self->showAppLauncher(anchor);
    };
    view->onSpaceSwitchRequested = [weakSelf](uint64_t spaceID) {
        if (auto self = weakSelf.lock()) self->switcher_->switchToSpace(spaceID, std::nullopt);
    };
    view->onMoveWindowToSpaceRequested = [weakSelf](uint32_t windowID, uint64_t from, uint64_t to) {
        if (auto self = weakSelf.lock()) self->windowMoves_->moveWindowToSpaceByDragging(windowID, from, to);
    };
    view->onChipsAreaHoverChanged = [weakPanel](bool over) {
        if (auto anchor = weakPanel.lock()) anchor->mouseIsOverChipsArea = over;
    };
    view->onThumbnailWillShow = [weakSelf] {
        // A thumbnail about to show dismisses an open launcher.
        if (auto self = weakSelf.lock()) self->handleThumbnailWillShow();
    };
    view->setThumbnailPopups(ThumbnailHoverController::forBar(platform_, view));
    view->onSettingsRequested = [weakSelf] {
        if (auto self = weakSelf.lock(); self && self->openSettings) self->openSettings();
    };
    return view;
}

void BarManager::installContent(BarPanel& panel, std::shared_ptr<BarContentView> content) {
    auto hosting = std::make_shared<BarHostingView>(platform_.runtime, std::move(content));
    if (panelEnvironment_->isTahoe)
        hosting->setOverlay(std::make_shared<CursorOverlayView>(platform_.windowing));
    panel.setContentView(std::move(hosting));
}

void BarManager::rebuildPanelContentViews() {
    std::map<uint64_t, SpaceInfo> spaceByID;
    for (const SpaceInfo& s : spaceWindows_.getSpaces(platform_.windowServer.mainConnectionID()))
        spaceByID.emplace(s.spaceID, s);
    const auto screens = platform_.displays.screens();
    for (const auto& [id, panel] : panels_) {
        // A desktop the window server no longer lists still gets content, for the first screen.
        size_t index = 0;
        if (auto it = spaceByID.find(id); it != spaceByID.end())
            index = spaceWindows_.screenIndex(it->second, screens).value_or(0);
        installContent(*panel, makeBarContentView(id, index, panel));
    }
    // Mirrors are rebuilt from their keys, so the window server is not consulted for them.
    for (const auto& [key, panel] : mirrorPanels_)
        installContent(*panel, makeBarContentView(key.spaceID, key.screenIndex, panel));
}

// --- Mirrors ---

std::vector<std::optional<size_t>> BarManager::screenIndices(const std::vector<SpaceInfo>& desktops,
                                                             const std::vector<Screen>& screens) const {
    // The cache keys on display identifier and display index, so desktops that share both need one
    // screen lookup between them. A result of "no screen" is cached too.
    std::map<std::pair<std::string, int64_t>, std::optional<size_t>> known;
    std::vector<std::optional<size_t>> out;
    out.reserve(desktops.size());
    for (const SpaceInfo& space : desktops) {
        // For example, three desktops on the same display and index lead to one call to
        // screenIndex and three copies of its answer.
        auto key = std::make_pair(space.displayIdentifier, space.displayIndex);
        auto it = known.find(key);
        if (it == known.end())
            it = known.emplace(std::move(key), spaceWindows_.screenIndex(space, screens)).first;
        // out runs parallel to desktops: out[i] is the screen of desktops[i], or empty when it has
        // none.
        out.push_back(it->second);
    }
    return out;
}

std::vector<Screen> BarManager::coveredScreensForBar() const {
    return coveredScreensForBar(barSpaces(), platform_.displays.screens());
}

std::vector<Screen> BarManager::coveredScreensForBar(const std::vector<SpaceInfo>& desktops,
                                                     const std::vector<Screen>& screens) const {
    // The set drops duplicates. Two desktops on screen 0 plus a mirror on screen 0 give {0}.
    std::set<size_t> indices;
    for (const auto& index : screenIndices(desktops, screens)) {
        if (index) indices.insert(*index);
    }
    // Screens that hold mirrors count as covered, alongside screens that hold a desktop's own bar.
    for (const auto& [key, panel] : mirrorPanels_) indices.insert(key.screenIndex);
    std::vector<std::optional<uint32_t>> numbers;
    numbers.reserve(screens.size());
    // The display numbers run parallel to screens, so the indices that coveredScreenIndices
    // returns can index screens directly.
    for (const Screen& s : screens) numbers.push_back(SpaceWindows::displayID(s));
    std::vector<Screen> out;
    for (size_t index : coveredScreenIndices(indices, numbers)) out.push_back(screens[index]);
    return out;
}

void BarManager::syncMirrorPanels() {
    syncMirrorPanels(barSpaces(), platform_.displays.screens());
}

void BarManager::syncMirrorPanels(const std::vector<SpaceInfo>& desktops,
                                  const std::vector<Screen>& screens) {
    // With showOnAllDisplays off, every existing mirror is closed and none is made.
    if (!settings_->data->showOnAllDisplays) {
        removeAllMirrorPanels();
        return;
    }
    std::set<size_t> occupied;
    std::set<uint64_t> desktopIDs;
    for (const SpaceInfo& space : desktops) desktopIDs.insert(space.spaceID);
    for (const auto& index : screenIndices(desktops, screens)) {
        if (index) occupied.insert(*index);
    }
    std::vector<size_t> mirrorIndices;
    // Every screen with no bar desktop of its own gets mirrors. For example, with 3 screens and
    // desktops on 0 and 2, mirrorIndices is {1}.
    for (size_t i = 0; i < screens.size(); ++i) {
        if (!occupied.contains(i)) mirrorIndices.push_back(i);
    }
    for (auto it = mirrorPanels_.begin(); it != mirrorPanels_.end();) {
        const MirrorKey& key = it->first;
        // A mirror stays only while three things hold: its desktop is still a bar desktop, its
        // screen still has no desktop of its own, and its screen index is still in range.
        if (desktopIDs.contains(key.spaceID) && !occupied.contains(key.screenIndex) &&
            key.screenIndex < screens.size()) {
            ++it;
            continue;
        }
        // The panel is closed while the map still holds it. erase then returns the next iterator,
        // which keeps the loop valid.
        closePanel(*it->second);
        it = mirrorPanels_.erase(it);
    }
    std::vector<MirrorKey> created;
    // Each desktop gets a mirror on each mirror screen. Two desktops and one mirror screen give
    // two panels. Keys that already exist are skipped, so running the sync again with the same
    // input creates nothing.
    for (const SpaceInfo& space : desktops) {
        for (size_t index : mirrorIndices) {
            const MirrorKey key{space.spaceID, index};
            if (mirrorPanels_.contains(key)) continue;
            createMirrorPanel(space, index, screens[index]);
            created.push_back(key);
        }
    }
    // Only newly created mirrors are ordered in. The mirror map is reached through a pointer to
    // the member.
    if (!created.empty())
        orderInWhenActive(
            std::move(created), &BarManager::mirrorPanels_,
            +[](const MirrorKey& key) { return key.spaceID; });
}

void BarManager::createMirrorPanel(const SpaceInfo& space, size_t screenIndex, const Screen& screen) {
    // The panel starts with an empty frame. Content is installed before layout because the content
    // captures the panel.
    auto panel = BarPanel::create(panelEnvironment_, Rect{});
    installContent(*panel, makeBarContentView(space.spaceID, screenIndex, panel));
    layPanel(*panel, screen);
    panel->setDisplayID(SpaceWindows::displayID(screen));
    spaceWindows_.moveWindowExclusively(panel->windowNumber(), space.spaceID);
    panel->onVerticalScroll = scrollHandler(space.spaceID);
    // The map takes ownership of the panel. The sync loop only calls this for keys that are not
    // yet present.
    mirrorPanels_[MirrorKey{space.spaceID, screenIndex}] = std::move(panel);
}

void BarManager::repositionMirrorPanels() {
    const auto screens = platform_.displays.screens();
    // A mirror whose screen is gone keeps its frame until the next sync closes it.
    for (const auto& [key, panel] : mirrorPanels_) {
        // The screen index is checked first, so screens is never read out of range.
        if (key.screenIndex >= screens.size()) continue;
        const Screen& screen = screens[key.screenIndex];
        layPanel(*panel, screen);
        // The display ID follows the screen now at this index, since the screen at an index can
        // change between calls.
        panel->setDisplayID(SpaceWindows::displayID(screen));
    }
}

void BarManager::removeAllMirrorPanels() {
    // Every mirror is closed first, and the map is then emptied in one step, so the loop never
    // walks a map it is changing.
    for (const auto& [key, panel] : mirrorPanels_) closePanel(*panel);
    mirrorPanels_.clear();
}

}  // namespace qv
