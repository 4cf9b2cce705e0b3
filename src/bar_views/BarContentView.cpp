#include "bar_views/BarContentView.h"

#include "bar_views/BarBackground.h"
#include "bar_views/BarContentFilter.h"
#include "bar_views/MoveToGroups.h"
#include "bar_views/ShowDesktopButton.h"
#include "bar_views/SpaceSwitcher.h"
#include "platform/Windowing.h"
#include "tracking/SpaceWindows.h"

namespace qv {

namespace {

// The launcher's button at the bar's left end: a tile with the grid symbol, the whole height of
// the bar answering clicks. The bar's action is read when it is clicked.
struct MenuButton {
    BarMetrics metrics;
    std::weak_ptr<BarContentView> bar;

    bool operator==(const MenuButton& o) const { return metrics == o.metrics && sameOwner(bar, o.bar); }
    static Node build(const MenuButton& button) { return button.body(); }
    Node body() const {
        const BarMetrics& m = metrics;
        std::weak_ptr<BarContentView> weak = bar;
        auto action = [weak] {
            if (auto b = weak.lock(); b && b->onMenuTapped) b->onMenuTapped();
        };
        Node tile = ZStack({RoundedRectangle(0.6 * m.cornerRadius)->fillWith(Color::primary().opacity(0.1)),
                            SymbolImage("square.grid.2x2", Font::system(m.menuIconSize, FontWeight::medium),
                                        Color::primary())})
                        ->frame(m.menuButtonWidth, m.menuButtonHeight)
                        ->padding(EdgeInsets{0, m.scrollHorizontalPadding, 0, 0});
        Node label = ZStack(Alignment::leading(), {tile})
                         ->frame(m.menuButtonWidth + m.scrollHorizontalPadding + 5, barHeight(m.barSize))
                         ->contentShape();
        return Button(label, action)->help("Applications");
    }
};

// The desktop switcher as the bar shows it: the number it draws comes from `desktop`, and the
// switch is the bar's when it is asked for.
struct SwitcherInputs {
    Platform* platform;
    std::shared_ptr<BarViewModel> viewModel;
    BarMetrics metrics;
    uint64_t spaceID;
    DesktopPosition desktop;
    std::weak_ptr<BarContentView> bar;

    bool operator==(const SwitcherInputs& o) const {
        return platform == o.platform && viewModel == o.viewModel && metrics == o.metrics &&
               spaceID == o.spaceID && desktop == o.desktop && sameOwner(bar, o.bar);
    }
    static Node build(const SwitcherInputs& in) {
        std::weak_ptr<BarContentView> weak = in.bar;
        return SpaceSwitcher{.platform = *in.platform,
                             .viewModel = in.viewModel,
                             .metrics = in.metrics,
                             .spaceID = in.spaceID,
                             .position = in.desktop,
                             .onSwitchToSpace =
                                 [weak](uint64_t target) {
                                     auto b = weak.lock();
                                     if (b && b->onSpaceSwitchRequested) b->onSpaceSwitchRequested(target);
                                 },
                             .observeBarMoves = BarContentView::observeMoves(weak)}
            .body();
    }
};

struct ShowDesktopInputs {
    Dock* dock;
    BarMetrics metrics;
    bool operator==(const ShowDesktopInputs&) const = default;
    static Node build(const ShowDesktopInputs& in) { return ShowDesktopButton{*in.dock, in.metrics}.body(); }
};

Node backgroundOf(const BarBackground& background) {
    return background.body();
}

Node barDivider(const BarMetrics& m) {
    return Divider()->frame(std::nullopt, 0.7 * m.menuButtonHeight)->opacity(0.3);
}

}  // namespace

BarContentView::BarContentView(Platform& platform, Setup setup)
    : viewModel_(std::move(setup.viewModel)),
      pinStore_(std::move(setup.pinStore)),
      settings_(std::move(setup.settings)),
      spaceID_(setup.spaceID),
      screenIndex_(setup.screenIndex),
      metrics_(setup.metrics),
      reduceTransparency_(platform.windowing.accessibilityDisplayShouldReduceTransparency()),
      platform_(platform) {
    contextMenuMonitor_ =
        std::make_unique<ContextMenuSuppressionMonitor>(platform.windowing, [this](const Event& e) {
            if (rightPressSuppressesThumbnails(*thumbnailPopups_, e.windowNumber))
                thumbnailPopups_->suppressPendingThumbnailForContextMenuIfNeeded();
        });
}

BarContentView::~BarContentView() = default;

std::shared_ptr<Queue> BarContentView::mainQueue() const {
    return platform_.runtime.mainQueue();
}

// --- Inputs ---

BarContentView::Inputs BarContentView::inputs() const {
    Inputs in;
    fillInputs(in);
    return in;
}

void BarContentView::fillInputs(Inputs& in) const {
    in.screenFilter = screenFilter(settings_->data->showOnAllDisplays, screenIndex_);
    fillItems(in, nullptr, nullptr);
    fillBesideItems(in);
}

const std::vector<size_t>* BarContentView::itemsChangedSince(const Inputs& in, std::optional<size_t> filter,
                                                             const std::vector<size_t>** erased) const {
    static const std::vector<size_t> kNone;
    *erased = &kNone;
    if (filter || !in.itemsWrite || in.itemsSpace != spaceID_) return nullptr;
    if (viewModel_->itemsWritten(spaceID_) == in.itemsWrite) return &kNone;
    return viewModel_->itemsPatchedSince(spaceID_, in.itemsWrite, erased);
}

bool BarContentView::fillItems(Inputs& in, std::vector<size_t>* changed,
                               std::vector<size_t>* taken) const {
    const uint64_t written = viewModel_->itemsWritten(spaceID_);
    // A few chips of a long row changed where they stand: only their items are taken again.
    const std::vector<size_t>* erased = nullptr;
    if (const std::vector<size_t>* places = itemsChangedSince(in, in.screenFilter, &erased)) {
        auto found = viewModel_->displayItemsBySpace->find(spaceID_);
        const size_t count = found == viewModel_->displayItemsBySpace->end() ? 0 : found->second.size();
        if (count + erased->size() == in.items.size()) {
            // Taken out as the model took them out, each at its place then.
            for (size_t p : *erased) {
                in.items.erase(in.items.begin() + static_cast<std::ptrdiff_t>(p));
            }
            for (size_t p : *places) in.items[p] = found->second[p];
            in.itemsWrite = written;
            if (changed) *changed = *places;
            if (taken) *taken = *erased;
            return true;
        }
    }
    viewModel_->displayItems(spaceID_, in.screenFilter, in.items);
    in.itemsWrite = in.screenFilter ? 0 : written;
    in.itemsSpace = spaceID_;
    return false;
}

void BarContentView::fillBesideItems(Inputs& in) const {
    in.bundleIDsWithWindows = viewModel_->bundleIDsWithWindows(spaceID_);
    in.visiblePinnedBundleIDs =
        visiblePinned(pinStore_->pinnedAppIDs(PinDestination::bar()), in.bundleIDsWithWindows);
    const auto& attention = *viewModel_->badgeService()->attentionByBundleID;
    in.pinned.resize(in.visiblePinnedBundleIDs.size());
    for (size_t i = 0; i < in.pinned.size(); ++i) {
        const std::string& b = in.visiblePinnedBundleIDs[i];
        in.pinned[i] = {viewModel_->appName(b), viewModel_->icon(b), viewModel_->badge(b),
                        attention.contains(b)};
    }
    in.desktop = desktopPosition(*viewModel_, spaceID_);
}

bool BarContentView::inputsChanged() {
    if (!shownSpaceID_ || *shownSpaceID_ != spaceID_) return true;
    // Where the model says which of the items shown changed, those alone are compared; the
    // evaluation that follows takes them over into the ones shown.
    next_.screenFilter = screenFilter(settings_->data->showOnAllDisplays, screenIndex_);
    const std::vector<size_t>* erased = nullptr;
    const std::vector<size_t>* places = itemsChangedSince(shown_, next_.screenFilter, &erased);
    auto found = viewModel_->displayItemsBySpace->find(spaceID_);
    if (places && (found == viewModel_->displayItemsBySpace->end() ||
                   found->second.size() + erased->size() != shown_.items.size()))
        places = nullptr;
    nextPatches_ = places != nullptr;
    if (!places) fillItems(next_, nullptr, nullptr);
    fillBesideItems(next_);
    // The evaluation that follows at once takes these inputs as they are; an item taken out
    // changes them.
    nextIsFresh_ = places ? !(erased->empty() && next_.sameBesideItems(shown_) &&
                              shown_.sameItemsAt(found->second, *places))
                          : !next_.sameAs(shown_);
    return nextIsFresh_;
}

bool BarContentView::showsItemsOf(const BarViewModel::ItemMap& items) const {
    // The pins shown, the filter to one screen, and another desktop are looked at in full.
    if (!shownSpaceID_ || *shownSpaceID_ != spaceID_ || shown_.screenFilter ||
        !shown_.visiblePinnedBundleIDs.empty())
        return false;
    // Not written since the bar showed them, they are the ones it shows.
    if (viewModel_->itemsWritten(spaceID_) == shownItemsWrite_)
        return desktopPosition(*viewModel_, spaceID_) == shown_.desktop;
    auto found = items.find(spaceID_);
    const size_t count = found == items.end() ? 0 : found->second.size();
    if (count != shown_.items.size()) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!found->second[i].sharesWith(shown_.items[i])) return false;
    }
    return desktopPosition(*viewModel_, spaceID_) == shown_.desktop;
}

void BarContentView::startObservingIfNeeded() {
    if (std::exchange(observing_, true)) return;
    // A refresh assigns every published value of the model at once; the display items stand for
    // all of them. Several changes in one turn make one evaluation, and none when this bar's inputs
    // stayed the same. A bar whose own items are the ones it shows, shared item for item, has
    // nothing to look at again.
    itemsObserver_ =
        viewModel_->displayItemsBySpace.subscribeToChanges([this](const BarViewModel::ItemMap& items) {
            if (!showsItemsOf(items)) setNeedsUpdateIfInputsChanged();
        });
    observeInputs(pinStore_->pinnedApps);
    observe(settings_->data);
    observeInputs(viewModel_->badgeService()->attentionByBundleID);
    std::weak_ptr<BarContentView> weak = weak_from_this();
    Windowing* windowing = &platform_.windowing;
    accessibilityObserver_ = platform_.workspace.notificationCenter().addObserver(
        notifications::kWorkspaceAccessibilityDisplayOptionsDidChange, mainQueue(),
        [weak, windowing](const Notification&) {
            auto self = weak.lock();
            if (!self) return;
            const bool reduce = windowing->accessibilityDisplayShouldReduceTransparency();
            if (std::exchange(self->reduceTransparency_, reduce) != reduce) self->setNeedsUpdate();
        });
}

// --- The bar ---

Node BarContentView::body() {
    startObservingIfNeeded();
    // Given another desktop, the bar closes the pop-up of the old one at once.
    if (shownSpaceID_ && *shownSpaceID_ != spaceID_) thumbnailPopups_->dismissThumbnailPopupImmediate();
    shownSpaceID_ = spaceID_;

    changedItemsKnown_ = false;
    erasedItems_.clear();
    if (!std::exchange(nextIsFresh_, false)) {
        shown_.screenFilter = screenFilter(settings_->data->showOnAllDisplays, screenIndex_);
        changedItemsKnown_ = fillItems(shown_, &changedItems_, &erasedItems_);
        fillBesideItems(shown_);
    } else if (nextPatches_) {
        shown_.swapBesideItems(next_);
        changedItemsKnown_ = fillItems(shown_, &changedItems_, &erasedItems_);
    } else {
        std::swap(shown_, next_);
    }
    shownItemsWrite_ = viewModel_->itemsWritten(spaceID_);
    updateChipContext();

    // The parts are built from their inputs alone, and reused while those stay the same.
    const BarMetrics& m = metrics_;
    std::weak_ptr<BarContentView> weak = weak_from_this();
    Node row = HStack(VerticalAlignment::center, 0,
                      {Memo(MenuButton{m, weak}, &MenuButton::build), barDivider(m),
                       ScrollView(Axis::horizontal, chipsRow(shown_), {.showsIndicators = false})
                           ->frame(Element::FlexFrame{.maxWidth = kInfinity}),
                       barDivider(m)->padding(EdgeInsets{0, 5, 0, 0}),
                       Memo(SwitcherInputs{&platform_, viewModel_, m, spaceID_, shown_.desktop, weak},
                            &SwitcherInputs::build),
                       Memo(ShowDesktopInputs{&platform_.dock, m}, &ShowDesktopInputs::build)});
    Platform* platform = &platform_;
    return row->frame(Element::FlexFrame{.maxWidth = kInfinity, .maxHeight = kInfinity})
        ->background(Memo(BarBackground{reduceTransparency_, environment().colorScheme, settings_->theme()},
                          &backgroundOf))
        // The bar's own menu, wherever a chip's does not answer the right click.
        ->contextMenu([weak, platform] {
            auto self = weak.lock();
            return barContextMenu(platform->dock, platform->workspace,
                                  self ? self->onSettingsRequested : nullptr);
        })
        ->onAppear([weak] {
            if (auto self = weak.lock()) self->startContextMenuSuppressionMonitor();
        })
        ->onDisappear([weak] {
            auto self = weak.lock();
            if (!self) return;
            self->stopContextMenuSuppressionMonitor();
            self->thumbnailPopups_->dismissThumbnailPopupImmediate();
        });
}

void BarContentView::updateChipContext() {
    const UserSettingsData& data = *settings_->data;
    ChipContext next{.platform = &platform_,
                     .view = weak_from_this(),
                     .popups = thumbnailPopups_,
                     .viewModel = viewModel_,
                     .pinStore = pinStore_,
                     .metrics = metrics_,
                     .showChipTitles = data.showChipTitles,
                     .showWindowTitles = data.showWindowNamesInChips,
                     .usesLightBar = environment().colorScheme == ColorScheme::light};
    if (!chipContext_ || !chipContext_->sameAs(next))
        chipContext_ = std::make_shared<const ChipContext>(std::move(next));
}

BarContentView::ChipSlot BarContentView::pinnedSlot(const std::string& bundleID,
                                                    const std::vector<std::string>& visible) const {
    return {.id = bundleID,
            .dragged = draggedPinnedBundleID_ == bundleID,
            .offset = pinnedChipOffset(bundleID, visible),
            .insertionIndex = pinnedDragInsertionIndex_,
            .draggedID = draggedPinnedBundleID_};
}

Node BarContentView::chipsRow(const Inputs& in) {
    // Only the chips in sight are built and laid out; each is built from its inputs alone, so one
    // whose inputs did not change is reused.
    // The row before last is no one's but this view's once its stack is gone; otherwise it stays
    // with whoever holds it.
    std::shared_ptr<std::vector<Node>> next;
    if (patchRow(in, changedItemsKnown_ ? &changedItems_ : nullptr, erasedItems_)) {
        next = row_;
    } else {
        next = std::move(spareRow_);
        if (!next || next.use_count() != 1) next = std::make_shared<std::vector<Node>>();
        std::vector<Node>& row = *next;
        row.clear();
        row.reserve(in.visiblePinnedBundleIDs.size() + in.items.size());
        for (size_t i = 0; i < in.visiblePinnedBundleIDs.size(); ++i) row.push_back(pinnedRowChip(in, i));
        itemChips(in, row);
        spareRow_ = std::exchange(row_, next);
    }
    // While a chip is dragged, those beside the row in sight may slide into it by the dragged
    // chip's width.
    double slide = 0;
    if (draggedChipID_) {
        const ChipFrameMap& frames = chipDragStartFrames_.empty() ? chipFrames_ : chipDragStartFrames_;
        if (auto own = frames.find(*draggedChipID_); own != frames.end())
            slide = own->second.width() + metrics_.chipSpacing;
    }
    std::weak_ptr<BarContentView> weak = weak_from_this();
    // The hover area is the chips with their padding, not the empty scroll space beside them.
    return LazyHStack(VerticalAlignment::center, metrics_.chipSpacing, std::move(next), slide)
        ->padding(EdgeInsets::horizontal(kRowPadding))
        ->onHover([weak](bool hovering) {
            auto self = weak.lock();
            if (self && self->onChipsAreaHoverChanged) self->onChipsAreaHoverChanged(hovering);
        });
}

void BarContentView::reportFrame(bool pinnedRow, const std::string& id, const Rect& frame) {
    // Only the neighbours of a dragged window chip are placed by the frames: other moves change
    // nothing the bar draws.
    if (reorder::recordFrame(pinnedRow ? pinnedChipFrames_ : chipFrames_, id, frame) && !pinnedRow &&
        draggedChipID_)
        setNeedsUpdate();
}

double BarContentView::pinnedChipOffset(const std::string& id,
                                        const std::vector<std::string>& visiblePinnedBundleIDs) const {
    return reorder::pinnedChipOffset(id, visiblePinnedBundleIDs, draggedPinnedBundleID_,
                                     pinnedDragInsertionIndex_, pinnedDragTranslation_,
                                     metrics_.chipHeight + metrics_.chipSpacing);
}

double BarContentView::chipOffset(const std::string& id,
                                  const std::vector<std::string>& visibleChipIDs) const {
    return reorder::chipOffset(id, visibleChipIDs, draggedChipID_, chipDragInsertionIndex_,
                               chipDragTranslation_, chipDragStartFrames_, chipFrames_, metrics_.chipSpacing);
}

// --- Menus ---

std::vector<MoveToDisplayGroup> BarContentView::moveToGroupsExcludingCurrentSpace() const {
    // The window server's desktops as the menu opens: one added or removed out of sight goes
    // unannounced, and the model's last read would offer a desktop gone or number them wrongly.
    std::vector<SpaceWindows::SpaceInfo> spaces =
        SpaceWindows(platform_).getSpaces(platform_.windowServer.mainConnectionID());
    if (spaces.empty()) spaces = *viewModel_->spaces;
    return qv::moveToGroupsExcludingCurrentSpace(spaces, spaceID_, moveToDisplayLookup(platform_));
}

void BarContentView::startContextMenuSuppressionMonitor() {
    contextMenuMonitor_->start();
}

void BarContentView::stopContextMenuSuppressionMonitor() {
    contextMenuMonitor_->stop();
}

}  // namespace qv
