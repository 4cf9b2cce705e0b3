/*
 * Builds the launcher's list and runs its coordinator, which owns the rows shown, the selection,
 * the scroll controller, the queued row moves and the state of a pin drag. node() makes one
 * coordinator per place in the view, and on every evaluation hands it the new items through
 * update() before asking listNode() for the list. Each list callback reaches the coordinator
 * through a weak pointer, so a callback that outlives it does nothing. Selection, highlight and
 * scroll changes end in changed(), which runs the invalidate hook of the latest evaluation. A pin
 * drag keeps the pinned order from when it began beside a preview order that moves rows in items_;
 * acceptDrop writes the preview to the pin store.
 */
#include "launcher/AppListTableView.h"

#include <algorithm>

namespace qv {

namespace {

// Builds the content of one row from its kind; the row's height is set apart, by rowHeight in
// listNode.
Node cell(const AppListItem& item) {
    switch (item.kind) {
        case AppListItem::Kind::sectionHeader:
            return HStack({Text(item.title, {Font::system(11, FontWeight::semibold), Color::primary(), 1}),
                           Spacer(0)})
                ->padding(EdgeInsets::horizontal(10));
        case AppListItem::Kind::app: {
            // An app with no icon shows the "app" symbol instead.
            Node icon = item.app.icon ? IconImage(item.app.icon) : SymbolImage("app");
            return HStack(VerticalAlignment::center, 10,
                          {icon->resizableImage()->aspectRatio(ContentMode::fit)->frame(24, 24),
                           Text(item.app.name, {Font::system(12), Color::primary(), 1}), Spacer(0)})
                ->padding(EdgeInsets::horizontal(10));
        }
        case AppListItem::Kind::topSpacer:
            return EmptyNode();
        case AppListItem::Kind::divider:
            return Divider()->frame(std::nullopt, 1)->padding(EdgeInsets::horizontal(10));
    }
    // Only for a kind value outside the listed cases.
    return EmptyNode();
}

}  // namespace

Node AppListTableView::node() const {
    // Both closures capture this copy, so they keep the items and callbacks after the temporary
    // list value is gone.
    AppListTableView value = *this;
    return WithStateObject<Coordinator>(
        [value] {
            // Runs once per place in the view; later evaluations reuse the coordinator it returns.
            auto coordinator =
                std::make_shared<Coordinator>(value.items, value.pinStore, value.onLaunch, value.mainQueue);
            std::weak_ptr<Coordinator> weak = coordinator;
            auto ready = value.onTableViewReady;
            // The ready callback and the first scroll to the top wait for a later turn of the main
            // queue; if the coordinator is gone by then, neither runs.
            value.mainQueue->async([weak, ready] {
                auto c = weak.lock();
                if (!c) return;
                if (ready) ready(c);
                c->scrollToTop();
            });
            return coordinator;
        },
        [value](const std::shared_ptr<Coordinator>& coordinator, std::function<void()> invalidate) {
            // The invalidate hook is replaced on every evaluation, and update() decides whether
            // the rows reload.
            coordinator->setInvalidate(std::move(invalidate));
            coordinator->update(value.items, value.pinStore, value.onLaunch);
            return coordinator->listNode();
        });
}

// items_ copies the items before lastGiven_ moves from them, which holds because items_ is
// declared first; starting equal, they make a first update with the same rows return early.
AppListTableView::Coordinator::Coordinator(std::vector<AppListItem> items, PinStore* pinStore,
                                           std::function<void(const AppInfo&)> onLaunch,
                                           std::shared_ptr<Queue> mainQueue)
    : items_(items),
      lastGiven_(std::move(items)),
      pinStore_(pinStore),
      onLaunch_(std::move(onLaunch)),
      mainQueue_(std::move(mainQueue)) {}

void AppListTableView::Coordinator::changed() {
    if (invalidate_) invalidate_();
}

void AppListTableView::Coordinator::update(std::vector<AppListItem> items, PinStore* pinStore,
                                           std::function<void(const AppInfo&)> onLaunch) {
    pinStore_ = pinStore;
    onLaunch_ = std::move(onLaunch);
    // The content is evaluated again for changes that leave its rows as they were (the list's own
    // redraws among them): the rows shown, a drag's preview order perhaps, stay.
    const bool unchanged = std::equal(items.begin(), items.end(), lastGiven_.begin(), lastGiven_.end(),
                                      [](const AppListItem& a, const AppListItem& b) {
                                          // itemsEqual is asked about one row at a time, and name,
                                          // path and icon are compared besides, so a change in any
                                          // of them makes the value new even where itemsEqual
                                          // alone would not see it.
                                          return itemsEqual({a}, {b}) && a.app.name == b.app.name &&
                                                 a.app.path == b.app.path && a.app.icon == b.app.icon;
                                      });
    if (unchanged) return;
    // lastGiven_ takes every new value; when only what itemsEqual does not weigh has changed,
    // items_ still takes the new rows so they redraw, but nothing reloads.
    lastGiven_ = items;
    const bool same = itemsEqual(items_, items);
    items_ = std::move(items);
    if (same) return;  // the selection and scroll position stay
    // Reloaded: after the new rows are laid out, back to the top with the first app selected.
    std::weak_ptr<Coordinator> weak = weak_from_this();
    // The scroll to the top is queued before the selection, and selectFirstAppRow then scrolls its
    // own row into view.
    mainQueue_->async([weak] {
        if (auto c = weak.lock()) c->scrollToTop();
    });
    mainQueue_->async([weak] {
        if (auto c = weak.lock()) c->selectFirstAppRow();
    });
}

// Rebuilds the whole list from items_ on each call; selection and clicks pass through row ids,
// which rowWithID maps back to indices.
Node AppListTableView::Coordinator::listNode() {
    std::weak_ptr<Coordinator> weak = weak_from_this();
    ListSpec spec;
    for (size_t i = 0; i < items_.size(); ++i) {
        const AppListItem& item = items_[i];
        ListRow row;
        row.id = item.rowID();
        row.content = cell(item);
        row.height = rowHeight(item);
        row.selectable = item.isApp();
        row.alpha = isDraggedRow(i) ? 0 : 1;  // its drag image stands for it
        // Only pinned app rows carry the pinned-app item, and validateDrop and acceptDrop refuse
        // any other type.
        if (item.isPinnedApp()) row.pasteboard = ListPasteboardItem{kPinnedAppPasteboardType, item.app.id};
        // A right click on any row selects it first; only app rows have a menu.
        row.menu = [weak, i]() -> std::optional<Menu> {
            // i is the row's index when this list was built; if items_ has shrunk since, nothing
            // is selected.
            auto c = weak.lock();
            if (!c) return std::nullopt;
            if (i < c->items_.size()) c->select(i);
            return c->menuForRow(i);
        };
        spec.rows.push_back(std::move(row));
    }
    spec.selection = {[weak]() -> std::optional<std::string> {
                          auto c = weak.lock();
                          // No selection, or an index past the rows, reads as no selected row.
                          if (!c || !c->selectedRow_ || *c->selectedRow_ >= c->items_.size())
                              return std::nullopt;
                          return c->items_[*c->selectedRow_].rowID();
                      },
                      [weak](std::optional<std::string> id) {
                          // An id that matches no row clears the selection.
                          if (auto c = weak.lock()) c->select(id ? c->rowWithID(*id) : std::nullopt);
                      }};
    // The highlight stays hidden while a pin drag is under way.
    spec.highlightSelection = !highlightSuppressed_;
    spec.onClick = [weak](const std::string& id) {
        // The id is resolved when the click comes, so a row that has moved still launches what now
        // sits under that id; an unknown id does nothing.
        if (auto c = weak.lock(); c && c->rowWithID(id)) c->tableViewClicked(*c->rowWithID(id));
    };
    // The same scroll controller goes into every rebuild, so the scroll position carries over.
    spec.scroller = scroller_;
    spec.dropTypes = {kPinnedAppPasteboardType};
    spec.onDragBegin = [weak](size_t row) {
        if (auto c = weak.lock()) c->draggingSessionWillBegin(row);
    };
    spec.validateDrop = [weak](const ListDragInfo& info) {
        auto c = weak.lock();
        return c ? c->validateDrop(info) : DragOperation::none;
    };
    spec.acceptDrop = [weak](const ListDragInfo& info) {
        auto c = weak.lock();
        return c && c->acceptDrop(info);
    };
    spec.onDragEnd = [weak](bool dropped) {
        if (auto c = weak.lock()) c->draggingSessionEnded(dropped);
    };
    // The list receives the recent moves, at most 16, each with its own serial.
    spec.rowMoves = rowMoves_;
    return List(std::move(spec));
}

// Linear search; the first row with the id wins.
std::optional<size_t> AppListTableView::Coordinator::rowWithID(const std::string& rowID) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].rowID() == rowID) return i;
    }
    return std::nullopt;
}

// --- Selection ---

void AppListTableView::Coordinator::select(std::optional<size_t> row) {
    // Only records the row and redraws; scrolling is up to the callers.
    selectedRow_ = row;
    changed();
}

void AppListTableView::Coordinator::selectFirstAppRow() {
    // With no app row, the selection is left as it is.
    if (auto row = firstAppRow(items_)) {
        select(row);
        scroller_->scrollToVisible(items_[*row].rowID());
    }
}

void AppListTableView::Coordinator::selectNextRow() {
    // When no app row follows the selection, the selection and scroll stay as they were.
    if (auto row = nextAppRow(items_, selectedRow_)) {
        select(row);
        scroller_->scrollToVisible(items_[*row].rowID());
    }
}

void AppListTableView::Coordinator::selectPreviousRow() {
    // With row 0 already selected, nothing moves.
    if (selectedRow_ && *selectedRow_ == 0) return;
    if (auto row = previousAppRow(items_, selectedRow_)) {
        select(row);
        scroller_->scrollToVisible(items_[*row].rowID());
    }
}

void AppListTableView::Coordinator::scrollToTop() {
    // Resets the offset to the very top, then redraws.
    scroller_->setOffset({0, 0});
    changed();
}

// --- Clicks and the row menu ---

void AppListTableView::Coordinator::tableViewClicked(size_t row) {
    // Nothing happens unless the row holds an app and a launch callback is set.
    if (auto app = appAt(items_, row); app && onLaunch_) onLaunch_(*app);
}

std::optional<Menu> AppListTableView::Coordinator::menuForRow(size_t row) {
    // Without a pin store there is no menu at all, not even Open.
    if (!pinStore_) return std::nullopt;
    std::weak_ptr<Coordinator> weak = weak_from_this();
    // Turns a member function into a menu action holding only a weak pointer, so an item chosen
    // after the coordinator is gone does nothing.
    auto act = [weak](void (Coordinator::*action)(const std::string&)) {
        return [weak, action](const std::string& id) {
            if (auto c = weak.lock()) (c.get()->*action)(id);
        };
    };
    return qv::menuForRow(items_, row, *pinStore_,
                          {act(&Coordinator::openApp), act(&Coordinator::togglePinToBar),
                           act(&Coordinator::togglePinToAppMenu), act(&Coordinator::unpinFromAppMenu)});
}

void AppListTableView::Coordinator::openApp(const std::string& id) {
    // The first app row with the id is launched; other rows with the same id are not reached.
    for (const AppListItem& item : items_) {
        if (item.isApp() && item.app.id == id) {
            if (onLaunch_) onLaunch_(item.app);
            return;
        }
    }
}

void AppListTableView::Coordinator::togglePinToBar(const std::string& id) {
    // Reads the current pin to the bar and writes its opposite.
    if (pinStore_)
        pinStore_->setPin(id, PinDestination::bar(), !pinStore_->isPinned(id, PinDestination::bar()));
}

void AppListTableView::Coordinator::togglePinToAppMenu(const std::string& id) {
    if (pinStore_)
        pinStore_->setPin(id, PinDestination::appMenu(), !pinStore_->isPinned(id, PinDestination::appMenu()));
}

void AppListTableView::Coordinator::unpinFromAppMenu(const std::string& id) {
    // Always writes false, whatever the current pin.
    if (pinStore_) pinStore_->setPin(id, PinDestination::appMenu(), false);
}

// --- The pin drag ---

void AppListTableView::Coordinator::draggingSessionWillBegin(size_t row) {
    // A drag that starts on anything but a pinned app row leaves no drag state behind.
    if (row >= items_.size() || !items_[row].isPinnedApp()) {
        clearDragState();
        return;
    }
    activePinnedDragAppID_ = items_[row].app.id;
    // The base and the preview both start as the current pinned order.
    activePinnedDragBaseIDs_ = activePinnedDragPreviewIDs_ = pinnedAppIDs(items_);
    select(std::nullopt);
    setSelectionHighlightSuppressed(true);
}

DragOperation AppListTableView::Coordinator::validateDrop(const ListDragInfo& info) {
    // Only a pinned-app item dragged from this same list can drop here.
    if (!info.fromThisList || info.item.type != kPinnedAppPasteboardType) return DragOperation::none;
    const std::string& id = info.item.value;
    // Starts tracking the drag here when the begin callback did not, or when it tracked another
    // id.
    if (!beginPinnedDragIfNeeded(id)) return DragOperation::none;
    // The insertion index is measured against the order when the drag began, not the preview that
    // shifts under it.
    const std::vector<std::string>& ids =
        activePinnedDragBaseIDs_.empty() ? pinnedAppIDs(items_) : activePinnedDragBaseIDs_;
    // The drop's vertical position picks the place among the pins.
    applyPinnedDragPreview(id, pinnedInsertionIndex(ids, id, items_, info.location.y));
    return DragOperation::move;
}

bool AppListTableView::Coordinator::acceptDrop(const ListDragInfo& info) {
    if (!info.fromThisList || info.item.type != kPinnedAppPasteboardType) return false;
    const std::string id = info.item.value;
    if (!beginPinnedDragIfNeeded(id)) return false;
    // The order that was last shown is the one written; an empty preview counts as the base order.
    const std::vector<std::string> preview =
        activePinnedDragPreviewIDs_.empty() ? activePinnedDragBaseIDs_ : activePinnedDragPreviewIDs_;
    // An order the drag left unchanged writes nothing to the store.
    if (preview != activePinnedDragBaseIDs_ && pinStore_) {
        // Turns the new place in the preview into a target app in the store's app-menu order.
        auto target = pinnedDropTargetAppID(id, preview, pinStore_->pinnedAppIDs(PinDestination::appMenu()));
        pinStore_->movePinnedApp(id, target, PinDestination::appMenu());
    }
    // Cleared here, so draggingSessionEnded afterwards finds no active drag and keeps the dropped
    // order.
    clearDragState();
    setSelectionHighlightSuppressed(false);
    return true;
}

void AppListTableView::Coordinator::draggingSessionEnded(bool) {
    // Whether it dropped is not consulted; an accepted drop has already cleared the state.
    restorePinnedDragPreviewIfNeeded();
}

void AppListTableView::Coordinator::restorePinnedDragPreviewIfNeeded() {
    // With no drag under way, nothing to put back.
    if (!activePinnedDragAppID_) return;
    const std::string id = *activePinnedDragAppID_;
    if (activePinnedDragPreviewIDs_ != activePinnedDragBaseIDs_) {
        // Not dropped here: the pins slide back to where they were when the drag began.
        auto at = std::find(activePinnedDragBaseIDs_.begin(), activePinnedDragBaseIDs_.end(), id);
        // An id missing from the base order goes back to the first place.
        applyPinnedDragPreview(id, at == activePinnedDragBaseIDs_.end()
                                       ? 0
                                       : static_cast<size_t>(at - activePinnedDragBaseIDs_.begin()));
    }
    clearDragState();
    setSelectionHighlightSuppressed(false);
}

bool AppListTableView::Coordinator::beginPinnedDragIfNeeded(const std::string& id) {
    // The id must be a pinned row in the rows now shown.
    if (!pinnedAppRow(id, items_)) return false;
    // The same id again keeps the base and preview it started with.
    if (activePinnedDragAppID_ == id) return true;
    activePinnedDragAppID_ = id;
    activePinnedDragBaseIDs_ = activePinnedDragPreviewIDs_ = pinnedAppIDs(items_);
    return true;
}

// If the new order equals the last preview nothing happens, so repeated validateDrop calls at the
// same spot queue no more moves.
void AppListTableView::Coordinator::applyPinnedDragPreview(const std::string& id, size_t index) {
    const std::vector<std::string> base =
        activePinnedDragBaseIDs_.empty() ? pinnedAppIDs(items_) : activePinnedDragBaseIDs_;
    std::vector<std::string> preview = pinnedPreviewOrder(id, index, base);
    if (preview == activePinnedDragPreviewIDs_) return;
    const auto oldRow = pinnedAppRow(id, items_);
    // If the dragged app is no longer a pinned row, the preview is not recorded.
    if (!oldRow) return;
    std::vector<AppListItem> moved = itemsByReplacingPinnedOrder(items_, preview);
    const auto newRow = pinnedAppRow(id, moved);
    // The preview is recorded even when the dragged row stays in its place, and then no move is
    // queued.
    activePinnedDragPreviewIDs_ = std::move(preview);
    if (!newRow || *newRow == *oldRow) return;
    items_ = std::move(moved);
    // Each queued move takes the next serial, starting from 1.
    rowMoves_.push_back({nextMoveSerial_++, items_[*newRow].rowID(), *oldRow, *newRow,
                         Animation::easeInOut(kPinMoveDuration)});
    if (rowMoves_.size() > 16) rowMoves_.erase(rowMoves_.begin());  // long since slid
    // Any selection made meanwhile is cleared, and the highlight stays hidden while rows slide.
    select(std::nullopt);
    setSelectionHighlightSuppressed(true);
}

void AppListTableView::Coordinator::clearDragState() {
    activePinnedDragAppID_.reset();
    activePinnedDragBaseIDs_.clear();
    activePinnedDragPreviewIDs_.clear();
}

bool AppListTableView::Coordinator::isDraggedRow(size_t row) const {
    // True only for the pinned row of the app being dragged, which listNode draws fully
    // transparent.
    return activePinnedDragAppID_ && row < items_.size() && items_[row].isPinnedApp() &&
           items_[row].app.id == *activePinnedDragAppID_;
}

void AppListTableView::Coordinator::setSelectionHighlightSuppressed(bool flag) {
    // Every change redraws, so the list picks up the new highlight at once.
    highlightSuppressed_ = flag;
    changed();
}

}  // namespace qv
