// The bar content of each panel and the panels that show it: a desktop's own bar and its mirrors.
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
    // The panel is held weakly so that the menu tap can anchor the launcher on it and the
    // chips-area hover can set the panel's flag.
    std::weak_ptr<BarPanel> weakPanel = panel;
    view->onMenuTapped = [weakSelf, weakPanel] {
        auto self = weakSelf.lock();
        auto anchor = weakPanel.lock();
        // Both the manager and the panel must still exist. If either is gone, the tap does
        // nothing. Otherwise the launcher toggles with this panel as its anchor.
        if (self && anchor) self->launcher_->toggle(anchor);
    };
    view->onSpaceSwitchRequested = [weakSelf](uint64_t spaceID) {
        // The switch goes to the switcher with no previous application named.
        if (auto self = weakSelf.lock()) self->switcher_->switchToSpace(spaceID, std::nullopt);
    };
    view->onMoveWindowToSpaceRequested = [weakSelf](uint32_t windowID, uint64_t from, uint64_t to) {
        // The drag names the window and both desktops, and the manager's window-move handler
        // carries the window across.
        if (auto self = weakSelf.lock()) self->windowMoves_->moveWindowToSpaceByDragging(windowID, from, to);
    };
    view->onChipsAreaHoverChanged = [weakPanel](bool over) {
        // The hover flag is kept on the panel, so each bar, whether a desktop's own or a mirror,
        // tracks the pointer over its own chips area.
        if (auto anchor = weakPanel.lock()) anchor->mouseIsOverChipsArea = over;
    };
    view->onThumbnailWillShow = [weakSelf] {
        // The launcher hears of a thumbnail pop-up before the pop-up shows.
        if (auto self = weakSelf.lock()) self->launcher_->thumbnailWillShow();
    };
    // The hover controller is built after the view because it is given the view itself.
    view->setThumbnailPopups(ThumbnailHoverController::forBar(platform_, view));
    view->onSettingsRequested = [weakSelf] {
        // openSettings may be unset, and then the request does nothing.
        if (auto self = weakSelf.lock(); self && self->openSettings) self->openSettings();
    };
    return view;
}

std::shared_ptr<BarPanel> BarManager::makeBarPanel(const SpaceInfo& space, size_t screenIndex,
                                                   const Screen& screen) {
    // The panel starts with an empty frame, and layPanel gives it its real frame from the screen.
    // The panel must exist before its content, because the content's callbacks capture it.
    auto panel = BarPanel::create(panelEnvironment_, Rect{});
    installContent(*panel, makeBarContentView(space.spaceID, screenIndex, panel));
    layPanel(*panel, screen);
    panel->setDisplayID(SpaceWindows::displayID(screen));
    // The panel's window, found by its window number, is moved onto the desktop the bar belongs
    // to.
    spaceWindows_.moveWindowExclusively(panel->windowNumber(), space.spaceID);
    // Scrolling over this bar steps through desktops starting from this bar's desktop.
    panel->onVerticalScroll = scrollHandler(space.spaceID);
    return panel;
}

void BarManager::installContent(BarPanel& panel, std::shared_ptr<BarContentView> content) {
    auto hosting = std::make_shared<BarHostingView>(platform_.runtime, std::move(content));
    // The cursor overlay is added only when the panel environment reports isTahoe.
    if (panelEnvironment_->isTahoe)
        hosting->setOverlay(std::make_shared<CursorOverlayView>(platform_.windowing));
    // Setting a new content view replaces the old hosting view together with its content and that
    // content's copy of the metrics.
    panel.setContentView(std::move(hosting));
}

void BarManager::rebuildPanelContentViews() {
    std::map<uint64_t, SpaceInfo> spaceByID;
    // emplace does not overwrite, so if a desktop ID were listed twice, its first entry would be
    // kept.
    for (const SpaceInfo& s : spaceWindows_.getSpaces(platform_.windowServer.mainConnectionID()))
        spaceByID.emplace(s.spaceID, s);
    const auto screens = platform_.displays.screens();
    for (const auto& [id, panel] : panels_) {
        // A desktop the window server no longer lists still gets content, for the first screen.
        size_t index = 0;
        // For example, a desktop listed on the second screen gets index 1. A listed desktop whose
        // screen can't be matched also falls back to 0.
        if (auto it = spaceByID.find(id); it != spaceByID.end())
            index = spaceWindows_.screenIndex(it->second, screens).value_or(0);
        installContent(*panel, makeBarContentView(id, index, panel));
    }
    // A mirror's key already holds its desktop and its screen, so no lookup is needed.
    for (const auto& [key, panel] : mirrors_->panels())
        installContent(*panel, makeBarContentView(key.spaceID, key.screenIndex, panel));
}

// --- Mirrors ---

std::vector<Screen> BarManager::coveredScreensForBar() const {
    // The covered screens are worked out from the current bar desktops and the current screens.
    return coveredScreensForBar(barSpaces(), platform_.displays.screens());
}

void BarManager::syncMirrorPanels() {
    // The mirrors are synced against the current bar desktops and the current screens.
    syncMirrorPanels(barSpaces(), platform_.displays.screens());
}

void BarManager::syncMirrorPanels(const std::vector<SpaceInfo>& desktops,
                                  const std::vector<Screen>& screens) {
    // sync returns the keys of the mirrors it has just created.
    auto created = mirrors_->sync(desktops, screens);
    // Only new mirrors are passed on. With them go a function that reaches the mirror map from the
    // manager and one that maps a key to its desktop ID. The unary plus turns both lambdas into
    // plain function pointers.
    if (!created.empty())
        orderInWhenActive(
            std::move(created), +[](const BarManager& bar) -> const auto& { return bar.mirrors_->panels(); },
            +[](const MirrorKey& key) { return key.spaceID; });
}

}  // namespace qv
