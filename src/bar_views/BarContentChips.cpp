// The chips of the bar's row, each built from its inputs alone, so that the bar reuses every chip
// whose inputs equal the last evaluation's and builds only those that changed.
#include <algorithm>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "bar_views/BarContentView.h"
#include "bar_views/ChipView.h"
#include "bar_views/GroupedChipView.h"
#include "bar_views/PinnedChipView.h"

namespace qv {

namespace {

// Every field of the chip records, so that a field added to them fails to compile here until it
// is compared. Icons are shared and never changed in place: the same icon is the same pointer.
auto fields(const ChipData& c) {
    // The structured binding must name every field of ChipData in declaration order, so a change
    // in the field count stops it compiling.
    const auto& [id, appName, bundleIdentifier, windowTitle, icon, isFocused, isMinimized, badge,
                 wantsAttention] = c;
    // std::tie returns a tuple of references, so comparing two results with == compares the fields
    // one by one in this order without copying any of them.
    return std::tie(id, appName, bundleIdentifier, windowTitle, icon, isFocused, isMinimized, badge,
                    wantsAttention);
}
auto fields(const GroupedChipData& g) {
    // windowIDs is compared as a whole vector, so two groups with the same windows in another
    // order count as different.
    const auto& [id, appName, bundleIdentifier, displayTitle, icon, windowCount, windowIDs, isFocused, badge,
                 wantsAttention] = g;
    return std::tie(id, appName, bundleIdentifier, displayTitle, icon, windowCount, windowIDs, isFocused,
                    badge, wantsAttention);
}

// When sharesWith holds, no field is compared. A chip and a group are never the same, even with
// equal ids, because the last two checks each need both items to be of one kind.
bool sameItem(const DisplayItem& a, const DisplayItem& b) {
    if (a.sharesWith(b)) return true;
    if (a.id() != b.id()) return false;
    if (a.chip() && b.chip()) return fields(*a.chip()) == fields(*b.chip());
    if (a.groupData() && b.groupData()) return fields(*a.groupData()) == fields(*b.groupData());
    return false;
}

}  // namespace

// One id per item in item order, duplicates kept; the drag handlers use this order as the row the
// insertion index refers to.
std::vector<std::string> BarContentView::Inputs::visibleChipIDs() const {
    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (const DisplayItem& item : items) ids.push_back(item.id());
    return ids;
}

// Item i is compared only with item i, so the same items in another order count as a change.
bool BarContentView::Inputs::sameAs(const Inputs& o) const {
    if (items.size() != o.items.size()) return false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!sameItem(items[i], o.items[i])) return false;
    }
    // The chip ids are the items': equal items, equal ids.
    return sameBesideItems(o);
}

// Everything but the items: inputsChanged uses this on its own when only the changed places of the
// items are compared.
bool BarContentView::Inputs::sameBesideItems(const Inputs& o) const {
    return screenFilter == o.screenFilter && bundleIDsWithWindows == o.bundleIDsWithWindows &&
           visiblePinnedBundleIDs == o.visiblePinnedBundleIDs && pinned == o.pinned && desktop == o.desktop;
}

// The values are swapped rather than copied, so o ends up holding this object's old values; body
// uses this to take next_'s values into shown_ while keeping shown_'s items to patch.
void BarContentView::Inputs::swapBesideItems(Inputs& o) {
    std::swap(screenFilter, o.screenFilter);
    std::swap(bundleIDsWithWindows, o.bundleIDsWithWindows);
    std::swap(visiblePinnedBundleIDs, o.visiblePinnedBundleIDs);
    std::swap(pinned, o.pinned);
    std::swap(desktop, o.desktop);
}

bool BarContentView::Inputs::sameItemsAt(const std::vector<DisplayItem>& to,
                                         const std::vector<size_t>& places) const {
    // Each place must be below both items.size() and to.size(). With no places, this returns true.
    return std::all_of(places.begin(), places.end(), [&](size_t p) { return sameItem(items[p], to[p]); });
}

bool BarContentView::ChipContext::sameAs(const ChipContext& o) const {
    // The view, popups and model are compared by owner, and the rest by value or address, so a
    // context rebuilt for the same bar compares equal and updateChipContext keeps the shared
    // pointer the built chips compare by address.
    return platform == o.platform && sameOwner(view, o.view) && sameOwner(popups, o.popups) &&
           sameOwner(viewModel, o.viewModel) && pinStore == o.pinStore && metrics == o.metrics &&
           showChipTitles == o.showChipTitles && showWindowTitles == o.showWindowTitles &&
           usesLightBar == o.usesLightBar;
}

bool BarContentView::ItemChipInputs::operator==(const ItemChipInputs& other) const {
    // The context is compared as a pointer, so two inputs match only when they hold the very same
    // ChipContext, which updateChipContext replaces only when something in it changed.
    return context == other.context && sameItem(*item, *other.item);
}

Binding<bool> BarContentView::pinBinding(const std::shared_ptr<PinStore>& store, const std::string& bundleID,
                                         PinDestination destination) {
    struct Pin {
        std::shared_ptr<PinStore> store;
        std::string bundleID;
        PinDestination destination;
    };
    // The getter and setter share one immutable Pin, so the binding keeps the store alive and asks
    // it for the pin state on each read instead of keeping a copy.
    auto pin = std::make_shared<const Pin>(Pin{store, bundleID, destination});
    return {[pin] { return pin->store->isPinned(pin->bundleID, pin->destination); },
            [pin](bool on) { pin->store->setPin(pin->bundleID, pin->destination, on); }};
}

Node BarContentView::pinnedChip(const PinnedChipInputs& in) {
    const ChipContext& cx = *in.context;
    std::weak_ptr<BarViewModel> model = cx.viewModel;
    const std::string& bundleID = in.bundleID;
    Node chip = PinnedChipView{.windowing = cx.platform->windowing,
                               .runtime = cx.platform->runtime,
                               .bundleID = bundleID,
                               .appName = in.appName,
                               .icon = in.icon,
                               .metrics = cx.metrics,
                               .badge = in.badge,
                               .wantsAttention = in.wantsAttention,
                               .onTap =
                                   [model, bundleID] {
                                       // The model is held weakly, so a tap after the model is
                                       // gone does nothing.
                                       if (auto m = model.lock()) m->launchApp(bundleID);
                                   },
                               .pinToBar = pinBinding(cx.pinStore, bundleID, PinDestination::bar()),
                               .observeBarMoves = BarContentView::observeMoves(cx.view)}
                    .body();
    return chip;
}

Node BarContentView::itemChip(const ItemChipInputs& in) {
    const ChipContext& cx = *in.context;
    std::weak_ptr<BarContentView> weak = cx.view;
    std::weak_ptr<ThumbnailPopups> popups = cx.popups;
    std::weak_ptr<BarViewModel> model = cx.viewModel;
    // An item without a chip is taken to hold group data, which is dereferenced further down.
    if (const ChipData* found = in.item->chip()) {
        const ChipData& c = *found;
        const uint32_t id = c.id;
        ChipView view{.windowing = cx.platform->windowing,
                      .chip = c,
                      .metrics = cx.metrics,
                      .isFocused = c.isFocused,
                      .showChipTitles = cx.showChipTitles,
                      .showWindowTitles = cx.showWindowTitles,
                      .usesLightBar = cx.usesLightBar};
        // This aliasing pointer shares ownership of in.item but points at its ChipData, so the
        // hover handler keeps the whole item alive and shows the chip as it was built.
        std::shared_ptr<const ChipData> hovered(in.item, found);
        view.onHoverChanged = [popups, hovered](bool hovering, Rect frame, std::optional<Rect> window,
                                                Point p) {
            if (auto t = popups.lock())
                t->handleChipHover(hovering, HoverTarget::single(*hovered, frame, window, p));
        };
        view.onMinimize = [model, id] {
            if (auto m = model.lock()) m->minimizeWindow(id);
        };
        view.onClose = [model, id] {
            if (auto m = model.lock()) m->closeWindow(id);
        };
        view.onQuitApp = [weak, id] {
            if (auto self = weak.lock()) self->quitApp(id);
        };
        if (c.bundleIdentifier) {
            view.pinToBar = pinBinding(cx.pinStore, *c.bundleIdentifier, PinDestination::bar());
            view.pinToAppMenu = pinBinding(cx.pinStore, *c.bundleIdentifier, PinDestination::appMenu());
        }
        // Without a bundle identifier neither pin binding is set, and canPin says so.
        view.canPin = c.bundleIdentifier.has_value();
        // The targets as they are when the menu opens: no input of the chip.
        view.moveToGroups = [weak] {
            auto self = weak.lock();
            return self ? self->moveToGroupsExcludingCurrentSpace() : std::vector<MoveToDisplayGroup>{};
        };
        view.onMoveToSpace = [weak, id](uint64_t target) {
            auto self = weak.lock();
            // The bar's desktop is read from the view when the move is asked for, not when the
            // chip was built.
            if (self && self->onMoveWindowToSpaceRequested)
                self->onMoveWindowToSpaceRequested(id, self->spaceID_, target);
        };
        // isFocused is one of the compared fields, so a change of focus builds a new chip, and the
        // tap always acts on the focus as drawn.
        const bool focused = c.isFocused;
        return std::move(view).body()->onTapGesture([weak, id, focused] {
            if (auto self = weak.lock()) self->handlePrimaryChipTap(id, focused);
        });
    }
    // Same aliasing as for single chips: the group data stays alive as long as any of its handlers
    // does.
    std::shared_ptr<const GroupedChipData> g(in.item, in.item->groupData());
    GroupedChipView view{.windowing = cx.platform->windowing,
                         .group = *g,
                         .metrics = cx.metrics,
                         .showChipTitles = cx.showChipTitles,
                         .showWindowTitles = cx.showWindowTitles,
                         .usesLightBar = cx.usesLightBar};
    view.onHoverChanged = [popups, g](bool hovering, Rect frame, std::optional<Rect> window, Point p) {
        if (auto t = popups.lock()) t->handleChipHover(hovering, HoverTarget::group(*g, frame, window, p));
    };
    view.onQuitApp = [weak, g] {
        auto self = weak.lock();
        // Quitting a group quits the app of its first window; an empty group does nothing.
        if (self && !g->windowIDs.empty()) self->quitApp(g->windowIDs.front());
    };
    if (g->bundleIdentifier) {
        view.pinToBar = pinBinding(cx.pinStore, *g->bundleIdentifier, PinDestination::bar());
        view.pinToAppMenu = pinBinding(cx.pinStore, *g->bundleIdentifier, PinDestination::appMenu());
    }
    view.canPin = g->bundleIdentifier.has_value();
    return std::move(view).body()->onTapGesture([weak, g] {
        if (auto self = weak.lock()) self->handleGroupedChipTap(*g);
    });
}

Node BarContentView::wrapChip(Node chip, const ChipContext& context, const ChipSlot& slot, bool pinnedRow) {
    // One copy of what the chip's handlers need, shared by them.
    struct Target {
        std::weak_ptr<BarContentView> view;
        std::string id;
        bool pinnedRow;
    };
    // One allocation is shared by all four handlers instead of each closure holding its own copy
    // of the id.
    auto target = std::make_shared<const Target>(Target{context.view, slot.id, pinnedRow});
    DragGesture drag;
    drag.minimumDistance = kDragMinimumDistance;
    drag.onChanged = [target](const DragValue& v) {
        auto self = target->view.lock();
        if (!self) return;
        target->pinnedRow ? self->pinnedDragChanged(target->id, v) : self->chipDragChanged(target->id, v);
    };
    drag.onEnded = [target](const DragValue& v) {
        auto self = target->view.lock();
        if (!self) return;
        target->pinnedRow ? self->pinnedDragEnded(target->id, v) : self->chipDragEnded(target->id, v);
    };
    // The others slide to their preview places; the dragged chip follows the pointer without lag.
    std::optional<Animation> slide;
    // The dragged chip gets no animation, so changes to its offset apply at once.
    if (!slot.dragged) slide = Animation::easeInOut(kInsertionAnimation);
    return chip
        ->onGlobalFrameChange([target](Rect frame) {
            if (auto self = target->view.lock()) self->reportFrame(target->pinnedRow, target->id, frame);
        })
        ->opacity(slot.dragged ? kDraggedOpacity : 1)
        ->scaleEffect(slot.dragged ? kDraggedScale : 1)
        ->offset(slot.offset, 0)
        ->zIndex(slot.dragged ? 1 : 0)
        ->animation(slide, slot.insertionIndex)
        ->animation(std::optional<Animation>(Animation::easeInOut(kDraggedAnimation)), slot.draggedID)
        ->gesture(std::move(drag), true)
        // Gone from the row, or out of sight: no frame, so it is no one's insertion point.
        ->onDisappear([target] {
            // Removing the frame keeps a chip that is no longer laid out from counting when later
            // drags work out their insertion index.
            if (auto self = target->view.lock())
                (target->pinnedRow ? self->pinnedChipFrames_ : self->chipFrames_).erase(target->id);
        })
        ->id(slot.id);
}

Node BarContentView::pinnedRowChip(const Inputs& in, size_t i) const {
    const std::string& b = in.visiblePinnedBundleIDs[i];
    // in.pinned and visiblePinnedBundleIDs are filled to the same length by fillBesideItems, so
    // index i matches in both.
    PinnedChipInputs chip{.context = chipContext_,
                          .bundleID = b,
                          .appName = in.pinned[i].appName,
                          .icon = in.pinned[i].icon,
                          .badge = in.pinned[i].badge,
                          .wantsAttention = in.pinned[i].wantsAttention};
    return wrapChip(Memo(std::move(chip), &BarContentView::pinnedChip), *chipContext_,
                    pinnedSlot(b, in.visiblePinnedBundleIDs), true);
}

// Updates row_ in place instead of building a new row. A false result means nothing could be
// patched, and chipsRow then builds the whole row again.
bool BarContentView::patchRow(const Inputs& in, const std::vector<size_t>* changed,
                              const std::vector<size_t>& erased) {
    const size_t pins = in.visiblePinnedBundleIDs.size();
    const std::vector<DisplayItem>& items = in.items;
    // With no chip dragged now or at the last evaluation, every chip stands in its own place.
    if (!row_ || row_.use_count() != 1 || draggedChipID_ || placedDrag_ ||
        placedInsertion_ != chipDragInsertionIndex_ || builtChips_.size() != items.size() + erased.size() ||
        row_->size() != pins + builtChips_.size())
        return false;
    // The chips must start right after the pins. Only the first chip's context is checked.
    if (!builtChips_.empty() && (chipsRowStart_ != pins || builtChips_.front()->context != chipContext_.get()))
        return false;
    // The chips of items taken out go from where they stood, and those after them move up a place.
    if (!erased.empty()) {
        for (size_t k = 0; k < erased.size(); ++k) {
            // Each erased place counts after the k erasures before it. Example: with 5 chips and
            // erased {4, 4}, the second check 4 < 4 fails, so the method returns before anything
            // is erased.
            if (erased[k] >= builtChips_.size() - k) return false;
        }
        std::vector<Node>& row = *row_;
        // Each place is removed from the chips and from the row, at pins + p in the row, in the
        // given order.
        for (size_t p : erased) {
            builtChips_.erase(builtChips_.begin() + static_cast<std::ptrdiff_t>(p));
            row.erase(row.begin() + static_cast<std::ptrdiff_t>(pins + p));
        }
    }
    // A long row changes in a few chips: only those are looked at closer, and only the places the
    // items changed at when those are known.
    changedChips_.clear();
    // Shared item: nothing to do. Different id: another chip now stands here and patching gives
    // up. Same id but not shared: the place is queued for a closer comparison.
    auto look = [&](size_t i) {
        const BuiltChip& b = *builtChips_[i];
        if (b.item->sharesWith(in.items[i])) return true;
        if (b.id != items[i].id()) return false;
        changedChips_.push_back(i);
        return true;
    };
    if (changed) {
        for (size_t i : *changed) {
            // A place beyond the items fails the patch. Duplicate places are sorted out below, so
            // each chip is handled only once.
            if (i >= items.size() || !look(i)) return false;
        }
        std::sort(changedChips_.begin(), changedChips_.end());
        changedChips_.erase(std::unique(changedChips_.begin(), changedChips_.end()), changedChips_.end());
    } else {
        for (size_t i = 0; i < items.size(); ++i) {
            if (!look(i)) return false;
        }
    }
    std::vector<Node>& row = *row_;
    // The pinned chips are wrapped again on every patch.
    for (size_t i = 0; i < pins; ++i) row[i] = pinnedRowChip(in, i);
    for (size_t i : changedChips_) {
        BuiltChip& b = *builtChips_[i];
        const DisplayItem& item = in.items[i];
        // Same id but different compared fields: new content and a slot with no drag, which the
        // check at the start guarantees.
        if (!sameItem(*b.item, item)) {
            b.content = Memo(ItemChipInputs{chipContext_, std::make_shared<const DisplayItem>(item)},
                             &BarContentView::itemChip);
            const ChipSlot slot{.id = b.id,
                                .dragged = false,
                                .offset = 0,
                                .insertionIndex = chipDragInsertionIndex_,
                                .draggedID = std::nullopt};
            row[pins + i] = wrapChip(b.content, *chipContext_, slot, false);
        }
        // Keeping the new item lets the next patch's sharesWith test match without comparing
        // fields.
        b.item = item;
    }
    return true;
}

// Adds one node per item after what row already holds, the pinned chips, and reuses the last
// evaluation's BuiltChip and node wherever item, context, drag state and offset are all unchanged.
void BarContentView::itemChips(const Inputs& in, std::vector<Node>& row) {
    const std::vector<DisplayItem>& items = in.items;
    // The dragged chip's place, found once for the whole row.
    std::optional<size_t> dragged;
    if (draggedChipID_) {
        auto at = std::find_if(items.begin(), items.end(),
                               [&](const DisplayItem& item) { return item.id() == *draggedChipID_; });
        // If the dragged chip is not among the items, dragged stays empty and slideOffset receives
        // none.
        if (at != items.end()) dragged = static_cast<size_t>(at - items.begin());
    }
    // The chips built last time, mostly in the same order with a few gone or new: the next two
    // places are looked at first, an index of them all made only when those miss. What is reused
    // moves over, so that an unchanged chip costs no more than looking at it.
    std::unordered_map<std::string_view, size_t> index;
    size_t next = 0;
    // Its place among them, or none; those taken over are null.
    auto builtBefore = [&](const std::string& id, const DisplayItem& item) -> std::optional<size_t> {
        // Only places next and next + 1 are tried; null entries were taken over earlier. Example:
        // built A B C and items A C give A at 0 (next becomes 1), then B misses and C matches at
        // 2.
        for (size_t j = next; j < std::min(next + 2, builtChips_.size()); ++j) {
            // The same item has the same id, without comparing it.
            const BuiltChip* b = builtChips_[j].get();
            if (b && ((b->item && b->item->sharesWith(item)) || b->id == id)) {
                next = j + 1;
                return j;
            }
        }
        if (index.empty()) {
            for (size_t j = 0; j < builtChips_.size(); ++j) {
                // The keys are views of ids owned by the BuiltChip objects, which stay where they
                // are when their unique_ptr moves. For a duplicate id, emplace keeps the first.
                if (builtChips_[j]) index.emplace(builtChips_[j]->id, j);
            }
        }
        auto found = index.find(id);
        // Entries taken over after the index was built are now null and count as not found.
        if (found == index.end() || !builtChips_[found->second]) return std::nullopt;
        next = found->second + 1;
        return found->second;
    };
    if (placedDrag_ != draggedChipID_ || placedInsertion_ != chipDragInsertionIndex_) {
        placedDrag_ = draggedChipID_;
        placedInsertion_ = chipDragInsertionIndex_;
        // A new drag count makes every chip's stored drag differ, so each one is wrapped again
        // with the new slot while its content is reused.
        ++drags_;
    }
    // Built into the spare vector and swapped in at the end, so the last evaluation's capacity is
    // reused.
    std::vector<std::unique_ptr<BuiltChip>>& built = spareChips_;
    built.clear();
    built.reserve(items.size());
    // The last row's chips move over when nothing holds that row any more.
    const bool ownLastRow = row_ && row_.use_count() == 1;
    // The chips start after the pinned chips already in row; this becomes chipsRowStart_.
    const size_t start = row.size();
    for (size_t i = 0; i < items.size(); ++i) {
        const DisplayItem& item = items[i];
        const std::string& id = item.id();
        const bool isDragged = draggedChipID_ == id;
        double offset = 0;
        if (isDragged) {
            offset = chipDragTranslation_.width;
        } else if (draggedChipID_ && chipDragInsertionIndex_) {
            offset = reorder::slideOffset(i, dragged, *draggedChipID_, *chipDragInsertionIndex_,
                                          chipDragStartFrames_, chipFrames_, metrics_.chipSpacing);
        }
        std::unique_ptr<BuiltChip> chip;
        Node node;
        const std::optional<size_t> j = builtBefore(id, item);
        if (BuiltChip* before = j ? builtChips_[*j].get() : nullptr;
            before && before->content && before->context == chipContext_.get() && sameItem(*before->item, item)) {
            // The node itself is reused only when the drag state, offset and drag count all match;
            // otherwise the content is kept and wrapped again.
            if (before->dragged == isDragged && before->offset == offset && before->drag == drags_) {
                // row_ is still the last evaluation's row here, so chipsRowStart_ and j index into
                // it.
                Node& last = (*row_)[chipsRowStart_ + *j];
                node = ownLastRow ? std::move(last) : last;
            }
            chip = std::move(builtChips_[*j]);
            // Keeps the item the chip already shares; otherwise stores the new item.
            if (!chip->item->sharesWith(item)) chip->item = item;
        } else {
            chip = std::make_unique<BuiltChip>();
            chip->id = id;
            chip->item = item;
            chip->content = Memo(ItemChipInputs{chipContext_, std::make_shared<const DisplayItem>(item)},
                                 &BarContentView::itemChip);
        }
        if (!node) {
            const ChipSlot slot{.id = id,
                                .dragged = isDragged,
                                .offset = offset,
                                .insertionIndex = chipDragInsertionIndex_,
                                .draggedID = draggedChipID_};
            node = wrapChip(chip->content, *chipContext_, slot, false);
        }
        // Records what this node was wrapped with, for the next evaluation to compare.
        chip->context = chipContext_.get();
        chip->offset = offset;
        chip->dragged = isDragged;
        chip->drag = drags_;
        row.push_back(std::move(node));
        built.push_back(std::move(chip));
    }
    chipsRowStart_ = start;
    // spareChips_ now holds the old vector, mostly null after the moves; the next call clears it.
    std::swap(builtChips_, spareChips_);
}

}  // namespace qv
