/*
 * Builds the contents of two kinds of pop-up: one card for a single window chip, or a scrolling
 * row of cards for an app group's windows. Both show pictures already cached by the
 * ThumbnailService at once, then ask it for new ones in appear(), which the body's onAppear
 * triggers. Both subscribe to the view model's chipsBySpace so they follow changes on their
 * desktop. Every asynchronous result reaches the content through a weak pointer, so a result for a
 * freed content is ignored. Each change calls setNeedsUpdate so body() is rebuilt. The single
 * content cancels its load and subscription on disappear; the grouped content reports width
 * changes and emptiness through its callbacks.
 */
#include "previews/ThumbnailPopupContent.h"

#include <algorithm>
#include <unordered_map>

#include "previews/ThumbnailCard.h"
#include "previews/ThumbnailPopupShell.h"

namespace qv {

std::shared_ptr<const Image> ThumbnailContentEnvironment::genericApplicationIcon(Workspace& workspace) {
    // Asks the workspace for the icon of the application-bundle content type.
    return workspace.iconForContentType("com.apple.application-bundle");
}

std::string thumbnailCardTitle(const ChipData& chip) {
    // An empty window title falls back to the app name, which may itself be empty.
    return chip.windowTitle.empty() ? chip.appName : chip.windowTitle;
}

// --- One window ---

SingleThumbnailContent::~SingleThumbnailContent() {
    // A cancelled token makes the load's callback drop its result.
    if (load_) load_->cancel();
}

void SingleThumbnailContent::appear() {
    // disappear() cancels the subscription, so a later appearance subscribes again. Without a view
    // model, no subscription is made.
    if (viewModel && !chipsSubscription_.isActive()) {
        std::weak_ptr<SingleThumbnailContent> weak = weak_from_this();
        chipsSubscription_ =
            viewModel->chipsBySpace.subscribeToChanges([weak](const BarViewModel::ChipMap& chips) {
                if (auto self = weak.lock()) self->chipsChanged(chips);
            });
        // A change between the hover and the pop-up coming on screen.
        chipsChanged(*viewModel->chipsBySpace);
    }
    // The cached picture is read on every appearance; only a non-null one replaces what is shown.
    if (auto cached = environment.service->cachedThumbnail(chip.id)) thumbnail = std::move(cached);
    setNeedsUpdate();
    // didLoad limits the capture to one per content object, however often it appears.
    if (didLoad) return;
    didLoad = true;
    // A minimised window shows what was cached, or the placeholder: capturing it shows nothing.
    if (chip.isMinimized) return;
    // The loading state is shown only when there is nothing to show; a cached picture stays up
    // until the new one comes.
    if (!thumbnail) isLoading = true;
    // Each load gets a fresh token, which disappear() and the destructor cancel. The service is
    // also given the token, and it does not store the result of a cancelled load.
    load_ = makeCancellationToken();
    std::weak_ptr<SingleThumbnailContent> weak = weak_from_this();
    environment.service->thumbnail(
        chip.id,
        [weak, token = load_](std::shared_ptr<const Image> image) {
            auto self = weak.lock();
            // The content is gone, or the load was cancelled after the service had already
            // answered.
            if (!self || token->isCancelled()) return;
            self->isLoading = false;
            // A null result comes when the capture failed and the cache holds nothing for the
            // window; the card then shows its placeholder.
            self->thumbnail = std::move(image);
            self->setNeedsUpdate();
        },
        load_);
}

void SingleThumbnailContent::disappear() {
    if (load_) load_->cancel();
    chipsSubscription_.cancel();
}

void SingleThumbnailContent::chipsChanged(const BarViewModel::ChipMap& chips) {
    // The delivered map is the new one. A window gone from the desktop keeps its last card: closing
    // the pop-up is its owner's business.
    auto desk = chips.find(spaceID);
    // The bar no longer lists this desktop: the card keeps the chip it has.
    if (desk == chips.end()) return;
    auto found = std::find_if(desk->second.begin(), desk->second.end(),
                              [this](const ChipData& c) { return c.id == chip.id; });
    // A window absent from the desktop, or a chip equal to the one shown, changes nothing and
    // triggers no rebuild.
    if (found == desk->second.end() || *found == chip) return;
    chip = *found;
    setNeedsUpdate();
}

Node SingleThumbnailContent::body() {
    std::weak_ptr<SingleThumbnailContent> weak = weak_from_this();
    ThumbnailCard card{
        .title = thumbnailCardTitle(chip),
        .thumbnail = thumbnail,
        .isLoading = isLoading,
        .isActive = chip.isFocused,
        .onTap = onTap,
        .onMinimize = chip.isMinimized ? nullptr : onMinimize,
        .onClose = onClose,
        .colorScheme = environment.colorScheme,
        .screenCount = environment.screenCount,
    };
    ThumbnailPopupShell shell{
        .barSize = barSize,
        .icon = appIcon ? appIcon : environment.genericAppIcon,
        .title = chip.appName,
        .content = card.body()->padding(kThumbnailContentPadding),
    };
    // Weak captures keep the view tree from holding the content alive. Appearing and disappearing
    // drive the load and the subscription.
    return shell.body()
        ->frame(kSinglePopupWidth, thumbnailPopupHeight(barSize))
        ->onAppear([weak] {
            if (auto self = weak.lock()) self->appear();
        })
        ->onDisappear([weak] {
            if (auto self = weak.lock()) self->disappear();
        });
}

// --- The windows of a group ---

std::vector<ChipData> GroupedThumbnailContent::windowsOf(const GroupedChipData& group,
                                                         const BarViewModel::ChipMap& chips,
                                                         uint64_t spaceID) {
    std::vector<ChipData> result;
    auto desk = chips.find(spaceID);
    if (desk == chips.end()) return result;
    // A desktop's first chip of each window, found without walking its chips once per window.
    std::unordered_map<uint32_t, size_t> firstChip;
    firstChip.reserve(desk->second.size());
    // try_emplace keeps the first index when a window has several chips.
    for (size_t i = 0; i < desk->second.size(); ++i) firstChip.try_emplace(desk->second[i].id, i);
    result.reserve(group.windowIDs.size());
    for (uint32_t id : group.windowIDs) {
        if (auto chip = firstChip.find(id); chip != firstChip.end())
            result.push_back(desk->second[chip->second]);
    }
    return result;
}

std::vector<ChipData> GroupedThumbnailContent::windows() const {
    // Reads the map the model has stored; windowsChanged uses the delivered map instead.
    return windowsOf(group, *viewModel->chipsBySpace, spaceID);
}

double GroupedThumbnailContent::width() const {
    // Uses the same count and bound as the frame that body() sets.
    return groupedThumbnailPopupWidth(windows().size(), maxAvailableWidth);
}

void GroupedThumbnailContent::appear() {
    for (uint32_t id : group.windowIDs) {
        // A picture already held is kept; only missing ones are filled from the cache.
        if (thumbnails.count(id)) continue;
        if (auto cached = environment.service->cachedThumbnail(id)) thumbnails[id] = std::move(cached);
    }
    const auto current = windows();
    // The count at appearance is the baseline that windowsChanged compares against.
    count_ = current.size();
    loadThumbnails(current);
    if (!chipsSubscription_.isActive()) {
        std::weak_ptr<GroupedThumbnailContent> weak = weak_from_this();
        chipsSubscription_ =
            viewModel->chipsBySpace.subscribeToChanges([weak](const BarViewModel::ChipMap& chips) {
                if (auto self = weak.lock()) self->windowsChanged(chips);
            });
    }
    setNeedsUpdate();
}

void GroupedThumbnailContent::windowsChanged(const BarViewModel::ChipMap& chips) {
    // The delivered map is the new one: the model has not stored it yet.
    const auto current = windowsOf(group, chips, spaceID);
    // Every change rebuilds the cards, since titles and focus can change while the count stays.
    // Only a change in count loads pictures or reports a width.
    setNeedsUpdate();
    if (count_ == current.size()) return;
    count_ = current.size();
    if (current.empty()) {
        // No width is reported for an empty group; count_ becomes 0, so a later nonempty map
        // counts as a change.
        if (onEmpty) onEmpty();
        return;
    }
    loadThumbnails(current);
    if (onWidthChange) onWidthChange(groupedThumbnailPopupWidth(current.size(), maxAvailableWidth));
}

void GroupedThumbnailContent::loadThumbnails(const std::vector<ChipData>& current) {
    std::weak_ptr<GroupedThumbnailContent> weak = weak_from_this();
    for (const ChipData& chip : current) {
        // Minimised windows, windows with a picture and windows already being loaded are skipped,
        // so each window has at most one request in flight.
        if (chip.isMinimized || thumbnails.count(chip.id) || loadingIDs.count(chip.id)) continue;
        loadingIDs.insert(chip.id);
        const uint32_t id = chip.id;
        // No cancellation token is passed: the result lands whenever the content still exists.
        environment.service->thumbnail(id, [weak, id](std::shared_ptr<const Image> image) {
            auto self = weak.lock();
            if (!self) return;
            self->loadingIDs.erase(id);
            // A null result clears the loading state without storing anything. The window then
            // stays eligible for a load on the next appearance or change in count.
            if (image) self->thumbnails[id] = std::move(image);
            self->setNeedsUpdate();
        });
    }
}

Node GroupedThumbnailContent::body() {
    const auto current = windows();
    // One list of targets is built per body and shared by all cards.
    const auto targets = std::make_shared<const std::vector<MoveToDisplayGroup>>(moveToGroups);
    std::vector<Node> cards;
    cards.reserve(current.size());
    for (const ChipData& chip : current) {
        const uint32_t id = chip.id;
        auto picture = thumbnails.find(id);
        std::function<void(uint64_t)> moveTo = nullptr;
        // Binds the window's ID into the group-wide callback; with no callback, moveTo stays null
        // and the card offers no targets.
        if (onWindowMoveToSpace) moveTo = [f = onWindowMoveToSpace, id](uint64_t space) { f(id, space); };
        ThumbnailCard card{
            .title = thumbnailCardTitle(chip),
            .thumbnail = picture == thumbnails.end() ? nullptr : picture->second,
            .isLoading = loadingIDs.count(id) > 0,
            .isActive = chip.isFocused,
            .onTap =
                [f = onWindowSelected, id] {
                    // The callback is checked at click time, so every card stays clickable even
                    // without one.
                    if (f) f(id);
                },
            .onMinimize = chip.isMinimized || !onWindowMinimize
                              ? nullptr
                              : std::function<void()>([f = onWindowMinimize, id] { f(id); }),
            .onClose = !onWindowClose ? nullptr : std::function<void()>([f = onWindowClose, id] { f(id); }),
            .moveToGroups = targets,
            .onMoveToSpace = moveTo,
            .colorScheme = environment.colorScheme,
            .screenCount = environment.screenCount,
        };
        // Each card is tagged with its window ID as a string.
        cards.push_back(card.body()->id(std::to_string(id)));
    }
    // The row has a fixed height with cards aligned to the top; the scroll view around it hides
    // its indicators.
    Node row = HStack(VerticalAlignment::center, kThumbnailCardSpacing, std::move(cards))
                   ->padding(EdgeInsets::horizontal(kThumbnailContentPadding))
                   ->frame(std::nullopt, kThumbnailCardHeight, Alignment::top());
    ThumbnailPopupShell shell{
        .barSize = barSize,
        .icon = group.icon ? group.icon : environment.genericAppIcon,
        .title = group.appName,
        .content = ScrollView(Axis::horizontal, row, {.showsIndicators = false})
                       ->padding(EdgeInsets::vertical(kThumbnailContentPadding)),
    };
    std::weak_ptr<GroupedThumbnailContent> weak = weak_from_this();
    return shell.body()
        ->frame(groupedThumbnailPopupWidth(current.size(), maxAvailableWidth), thumbnailPopupHeight(barSize))
        ->onAppear([weak] {
            if (auto self = weak.lock()) self->appear();
        });
}

}  // namespace qv
