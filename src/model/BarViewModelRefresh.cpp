// The bar model's refresh: the chips of every desktop, their groups and orders. It runs on every
// change of the window store, so it writes over the storage of the refresh before last instead of
// allocating anew, walks the store once, and decides an item's place before building the item.
#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "model/BarViewModel.h"
#include "model/ModelKeys.h"

namespace qv {

namespace {

// Leaves `map` with an entry for each Space of the list, keeping the storage of those it had.
template <class Map>
void keepEntriesOf(Map& map, const std::vector<SpaceWindows::SpaceInfo>& spaceList) {
    std::vector<uint64_t> listed;
    listed.reserve(spaceList.size());
    for (const SpaceWindows::SpaceInfo& space : spaceList) listed.push_back(space.spaceID);
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    std::erase_if(map, [&](const auto& entry) {
        return !std::binary_search(listed.begin(), listed.end(), entry.first);
    });
    // What is left is among those listed: as many left as listed means none is missing.
    if (map.size() == listed.size()) return;
    for (const SpaceWindows::SpaceInfo& space : spaceList) map[space.spaceID];
}

}  // namespace

void BarViewModel::refresh() {
    const auto listed = spaceWindows_.sharedSpaces(platform_.windowServer.mainConnectionID());
    if (*listed != *spaces) {
        refreshOver(*listed);
        return;
    }
    // The same desktops: handed on as they stand rather than as a copy of a thousand, which a
    // subscriber could not tell apart.
    ++debugEventSequence_;
    spaces.update([](const std::vector<SpaceInfo>&) {});
    refreshOverSpaces();
}

void BarViewModel::refreshOver(std::vector<SpaceInfo> listed) {
    ++debugEventSequence_;
    spaces = std::move(listed);
    refreshOverSpaces();
}

void BarViewModel::refreshOverSpaces() {
    indexDesktops(*spaces);
    activeSpaceID = platform_.windowServer.getActiveSpace(platform_.windowServer.mainConnectionID());

    const FocusDecision focus = settleFocus();
    publish(focus.published);
}

FocusDecision BarViewModel::settleFocus() {
    settleLateMinimises();
    forgetQuitsCarriedOut();
    dropPendingFocusOvertaken();
    FocusDecision focus = resolveFocus(activation_.pendingFocusedWindowID, windowStore_->focusedWindowID(),
                                       windowStore_->windows());
    activation_.pendingFocusedWindowID = focus.pendingAfterwards;
    return focus;
}

void BarViewModel::takeStoreChange(const StoreChange& change) {
    if (!refreshPlaced(change)) refresh();
    carryOutAwaitedChoice();
    storeChangeTaken.emit(change);
}

bool BarViewModel::refreshPlaced(const StoreChange& change) {
    if (change.anything || change.desktops || wholeRefreshDue_) return false;
    const uint32_t connection = platform_.windowServer.mainConnectionID();
    if (change.crossesDesktops()) {
        std::vector<SpaceInfo> listed = spaceWindows_.getSpaces(connection);
        if (listed != *spaces) {
            refreshOver(std::move(listed));
            return true;
        }
    }
    ++debugEventSequence_;
    activeSpaceID = platform_.windowServer.getActiveSpace(connection);

    const FocusDecision focus = settleFocus();
    // The windows whose chips may differ: those the store changed, and those that take or leave
    // the focus drawn.
    std::vector<uint32_t> ids;
    ids.reserve(change.windows.size() + 2);
    for (const auto& [id, what] : change.windows) ids.push_back(id);
    if (chipsFocus_ != focus.published) {
        if (chipsFocus_) ids.push_back(*chipsFocus_);
        if (focus.published) ids.push_back(*focus.published);
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    publishPlaced(focus.published, ids);
    return true;
}

void BarViewModel::publishPlaced(std::optional<uint32_t> focused, const std::vector<uint32_t>& windowIDs) {
    focusedWindowID = focused;
    chipsFocus_ = focused;
    const auto& windows = windowStore_->windows();
    // The desktops whose chips changed, and whether only chips that stay changed there, none of
    // them of another application: their items stand in the same order, and only theirs change.
    std::vector<std::pair<uint64_t, bool>> touched;
    patchedChips_.clear();  // (desktop, window) of the chips changed where they stand
    goneChips_.clear();     // (desktop, window) of the chips gone, whose items go without a build
    // The bundle identifiers of chips that came or went, by desktop, for its set of them.
    std::vector<std::pair<uint64_t, const std::optional<std::string>*>> came;
    std::vector<std::pair<uint64_t, std::optional<std::string>>> went;
    chipsBySpace.update([&](ChipMap& chips) {
        for (auto& [spaceID, list] : chips) {
            bool changed = false;
            bool inPlace = true;
            for (uint32_t id : windowIDs) {
                auto at = std::lower_bound(list.begin(), list.end(), id,
                                           [](const ChipData& chip, uint32_t key) { return chip.id < key; });
                const bool had = at != list.end() && at->id == id;
                auto w = windows.find(id);
                if (w == windows.end() || !w->second.spaceIDs.contains(spaceID)) {
                    if (had) {
                        went.emplace_back(spaceID, std::move(at->bundleIdentifier));
                        list.erase(at);
                        changed = true;
                        goneChips_.emplace_back(spaceID, id);
                    }
                    continue;
                }
                ChipData chip;
                fillChip(chip, w->second, appFacts(w->second), focused);
                if (!had) {
                    came.emplace_back(spaceID, &w->second.bundleIdentifier);
                    list.insert(at, std::move(chip));
                    changed = true;
                    inPlace = false;
                } else if (*at != chip) {
                    if (at->bundleIdentifier != chip.bundleIdentifier) {
                        went.emplace_back(spaceID, at->bundleIdentifier);
                        came.emplace_back(spaceID, &w->second.bundleIdentifier);
                    }
                    // Another application's chip may stand elsewhere in a saved order.
                    if (at->appKey() != chip.appKey()) inPlace = false;
                    *at = std::move(chip);
                    changed = true;
                    patchedChips_.emplace_back(spaceID, id);
                }
            }
            if (changed) touched.emplace_back(spaceID, inPlace);
        }
    });
    for (const auto& [spaceID, bundleID] : came) {
        if (auto known = bundleIDsBySpace_.find(spaceID); known != bundleIDsBySpace_.end() && *bundleID)
            known->second.insert(**bundleID);
    }
    for (const auto& gone : went) {
        const uint64_t spaceID = gone.first;
        const auto& bundleID = gone.second;  // a plain name: a lambda below captures it
        auto known = bundleIDsBySpace_.find(spaceID);
        if (known == bundleIDsBySpace_.end() || !bundleID) continue;
        const ChipList& list = chipsBySpace->at(spaceID);
        if (std::none_of(list.begin(), list.end(),
                         [&](const ChipData& chip) { return chip.bundleIdentifier == bundleID; }))
            known->second.erase(*bundleID);
    }
    const bool grouped = settings_->data->groupWindowsByApp;

    for (const auto& entry : touched) {
        ItemsPatch& patch = itemsPatches_[entry.first];
        patch.since = itemsWritten(entry.first);
        patch.write = 0;
        patch.places.clear();
        patch.erased.clear();
        placedItemsWrites_[entry.first] = ++itemWrites_;
    }
    displayItemsBySpace.update([&](ItemMap& items) {
        for (const auto& [spaceID, inPlace] : touched) {
            std::vector<DisplayItem>& list = items[spaceID];
            ItemsPatch& patch = itemsPatches_[spaceID];
            if (inPlace && !grouped &&
                patchItems(list, chipsBySpace->at(spaceID), spaceID, patch.places, patch.erased)) {
                patch.write = placedItemsWrites_[spaceID];
                continue;
            }
            buildItems(chipsBySpace->at(spaceID), spaceID, *spaces, grouped, focused, list, itemScratch_,
                       &windowIDs);
            std::swap(list, itemScratch_);
        }
    });
}

bool BarViewModel::patchItems(std::vector<DisplayItem>& items, const ChipList& chips,
                              uint64_t spaceID, std::vector<size_t>& places, std::vector<size_t>& erased) {
    // Ungrouped, a desktop has an item per chip, in the chips' order unless an order was saved or
    // dragged: a chip's item is looked for at its own place first. A saved or dragged order keeps
    // the others' order when one goes, so a gone chip's item is taken out where it stands.
    auto placeOf = [&](uint32_t id, size_t hint) -> std::optional<size_t> {
        auto holds = [&](const DisplayItem& item) { return item.chip() && item.chip()->id == id; };
        if (hint < items.size() && holds(items[hint])) return hint;
        auto i = std::find_if(items.begin(), items.end(), holds);
        if (i == items.end()) return std::nullopt;
        return static_cast<size_t>(i - items.begin());
    };
    auto chipPlace = [&](uint32_t id) {
        return static_cast<size_t>(std::lower_bound(chips.begin(), chips.end(), id,
                                                    [](const ChipData& c, uint32_t key) { return c.id < key; }) -
                                   chips.begin());
    };
    if (items.size() != chips.size() + static_cast<size_t>(std::count_if(
                                           goneChips_.begin(), goneChips_.end(),
                                           [&](const auto& gone) { return gone.first == spaceID; })))
        return false;
    for (const auto& [space, id] : goneChips_) {
        if (space != spaceID) continue;
        std::optional<size_t> found = placeOf(id, chipPlace(id));
        if (!found) return false;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(*found));
        erased.push_back(*found);
    }
    for (const auto& [space, id] : patchedChips_) {
        if (space != spaceID) continue;
        const size_t at = chipPlace(id);
        std::optional<size_t> found = placeOf(id, at);
        if (!found) return false;
        items[*found] = DisplayItem::single(chips[at]);
        places.push_back(*found);
    }
    return true;
}

void BarViewModel::publish(std::optional<uint32_t> focused) {
    const std::vector<SpaceInfo>& spaceList = *spaces;
    focusedWindowID = focused;
    chipsFocus_ = focused;

    ChipMap chips = std::move(spareChips_);
    buildChips(chips, spaceList, focused);
    spareChips_ = chipsBySpace.exchange(std::move(chips));

    const bool grouped = settings_->data->groupWindowsByApp;
    wholeRefreshDue_ = false;
    if (chipOrderIsGrouped_ && *chipOrderIsGrouped_ != grouped) {
        chipOrderBySpace_.clear();
        chipOrderIsGrouped_.reset();
    }

    ItemMap items = std::move(spareItems_);
    keepEntriesOf(items, spaceList);
    static const std::vector<DisplayItem> kNoItems;
    // The chips hold the same desktops as the items, and the last items ascend like them: each is
    // walked alongside rather than looked up once per desktop.
    auto chipsAt = chipsBySpace->begin();
    auto last = displayItemsBySpace->begin();
    for (auto& [spaceID, list] : items) {
        while (chipsAt != chipsBySpace->end() && chipsAt->first < spaceID) ++chipsAt;
        const bool hasChips = chipsAt != chipsBySpace->end() && chipsAt->first == spaceID;
        while (last != displayItemsBySpace->end() && last->first < spaceID) ++last;
        const bool hadItems = last != displayItemsBySpace->end() && last->first == spaceID;
        buildItems(hasChips ? chipsAt->second : chipsBySpace->at(spaceID), spaceID, spaceList, grouped,
                   focused, hadItems ? last->second : kNoItems, list);
    }
    wholeItemsWrite_ = ++itemWrites_;
    placedItemsWrites_.clear();
    itemsPatches_.clear();
    spareItems_ = displayItemsBySpace.exchange(std::move(items));
}

void BarViewModel::indexDesktops(const std::vector<SpaceInfo>& spaceList) {
    // Most refreshes list the same desktops as the last one: comparing costs less than indexing.
    if (spaceList == indexedSpaces_) return;
    indexedSpaces_ = spaceList;
    desktopOrdinals_.clear();
    // A desktop belongs to the display of its first listing; each display's desktops in their order.
    std::unordered_map<uint64_t, const std::string*> displayOf;
    std::map<std::string, std::vector<const SpaceInfo*>> byDisplay;
    for (const SpaceInfo& s : spaceList) {
        displayOf.emplace(s.spaceID, &s.displayIdentifier);
        byDisplay[s.displayIdentifier].push_back(&s);
    }
    for (auto& [display, desktops] : byDisplay) {
        std::stable_sort(desktops.begin(), desktops.end(), [](const SpaceInfo* a, const SpaceInfo* b) {
            return a->spaceIndex < b->spaceIndex;
        });
        const int ordinary = static_cast<int>(std::count_if(
            desktops.begin(), desktops.end(), [](const SpaceInfo* s) { return !s->isFullScreen(); }));
        int number = 0;
        for (const SpaceInfo* s : desktops) {
            if (!s->isFullScreen()) ++number;
            if (*displayOf.at(s->spaceID) != display) continue;
            desktopOrdinals_.try_emplace(
                s->spaceID,
                DesktopOrdinal{s->isFullScreen() ? std::nullopt : std::optional<int>(number), ordinary});
        }
    }
}

uint64_t BarViewModel::itemsWritten(uint64_t spaceID) const {
    auto placed = placedItemsWrites_.find(spaceID);
    return placed == placedItemsWrites_.end() ? wholeItemsWrite_ : placed->second;
}

const std::vector<size_t>* BarViewModel::itemsPatchedSince(uint64_t spaceID, uint64_t since,
                                                           const std::vector<size_t>** erased) const {
    auto patch = itemsPatches_.find(spaceID);
    if (patch == itemsPatches_.end() || !patch->second.write || patch->second.since != since ||
        patch->second.write != itemsWritten(spaceID))
        return nullptr;
    *erased = &patch->second.erased;
    return &patch->second.places;
}

std::optional<BarViewModel::DesktopOrdinal> BarViewModel::desktopOrdinal(uint64_t spaceID) const {
    auto it = desktopOrdinals_.find(spaceID);
    if (it == desktopOrdinals_.end()) return std::nullopt;
    return it->second;
}

void BarViewModel::buildChips(ChipMap& chips, const std::vector<SpaceInfo>& spaceList,
                              std::optional<uint32_t> focused) {
    keepEntriesOf(chips, spaceList);
    // The bundle identifiers of the chips are found again when a bar asks for them.
    bundleIDsBySpace_.clear();
    // Each list is written from its start; what is left over at the end goes.
    struct Slot {
        ChipList* list;
        size_t used = 0;
    };
    std::vector<std::pair<uint64_t, Slot>> slots;  // by ascending Space id, as the map keeps them
    slots.reserve(chips.size());
    for (auto& [spaceID, list] : chips) slots.push_back({spaceID, Slot{&list}});

    // What a chip shows of its application, found once per process rather than once per window.
    std::unordered_map<int32_t, AppFacts> factsByPID;
    auto factsOf = [&](const TrackedWindow& w) -> const AppFacts& {
        auto [it, inserted] = factsByPID.try_emplace(w.pid);
        AppFacts& facts = it->second;
        // A process's windows share its bundle identifier, unless one was tracked before the
        // process could be looked up: such a window's facts are its own.
        if (!inserted && *facts.bundleID == w.bundleIdentifier) return facts;
        facts = appFacts(w);
        return facts;
    };

    // One pass over the store, whose windows come in ascending id: each window's chip goes to the
    // list of each of its Spaces.
    for (const auto& [id, w] : windowStore_->windows()) {
        const AppFacts* facts = nullptr;
        for (uint64_t spaceID : w.spaceIDs) {
            auto slot = std::lower_bound(slots.begin(), slots.end(), spaceID,
                                         [](const auto& entry, uint64_t key) { return entry.first < key; });
            if (slot == slots.end() || slot->first != spaceID) continue;
            if (!facts) facts = &factsOf(w);
            Slot& s = slot->second;
            if (s.used == s.list->size()) s.list->emplace_back();
            fillChip((*s.list)[s.used++], w, *facts, focused);
        }
    }
    for (auto& [spaceID, slot] : slots) slot.list->resize(slot.used);
}

BarViewModel::AppFacts BarViewModel::appFacts(const TrackedWindow& w) {
    AppFacts facts{&w.bundleIdentifier, resolveIcon(w), std::nullopt, false};
    if (w.bundleIdentifier) {
        const auto& badges = *badgeService_->badgesByBundleID;
        if (auto b = badges.find(*w.bundleIdentifier); b != badges.end()) facts.badge = b->second;
        facts.wantsAttention = badgeService_->attentionByBundleID->contains(*w.bundleIdentifier);
    }
    return facts;
}

void BarViewModel::fillChip(ChipData& chip, const TrackedWindow& w, const AppFacts& facts,
                            std::optional<uint32_t> focused) {
    chip.id = w.windowID;
    chip.appName = w.appName;
    chip.bundleIdentifier = w.bundleIdentifier;
    chip.windowTitle = w.windowTitle;
    chip.icon = facts.icon;
    chip.isFocused = focused == w.windowID;
    chip.isMinimized = w.isMinimized;
    chip.badge = facts.badge;
    chip.wantsAttention = facts.wantsAttention;
}

void BarViewModel::buildItems(const ChipList& chips, uint64_t spaceID,
                              const std::vector<SpaceInfo>& spaceList, bool grouped,
                              std::optional<uint32_t> focused, const std::vector<DisplayItem>& last,
                              std::vector<DisplayItem>& items, const std::vector<uint32_t>* changed) {
    buildGroupedItems(chips, grouped);
    applySavedAppOrder(chips, spaceID, spaceList);
    applyUserChipOrder(chips, spaceID);

    // Each item goes on sharing what it showed in the last refresh while it shows the same, so that
    // the bars tell an unchanged item without comparing it. The last list is mostly in the same
    // order, with few items gone or new: the item after the last one found is looked at first, and
    // a window's item by its window; all of them by id only when those miss.
    std::unordered_map<std::string_view, size_t> lastByID;
    size_t next = 0;
    auto lastItem = [&](auto&& matches, auto&& id) -> const DisplayItem* {
        for (size_t j = next; j < std::min(next + 2, last.size()); ++j) {
            if (matches(last[j])) {
                next = j + 1;
                return &last[j];
            }
        }
        if (lastByID.empty()) {
            for (size_t j = 0; j < last.size(); ++j) lastByID.emplace(last[j].id(), j);
        }
        auto found = lastByID.find(id());
        if (found == lastByID.end()) return nullptr;
        next = found->second + 1;
        return &last[found->second];
    };
    // Written over the items of the refresh before last, which mostly share what they show with
    // those of the last: an item that shares it is left as it is.
    size_t used = 0;
    auto put = [&](const DisplayItem* same, auto&& make) {
        if (used == items.size()) {
            items.push_back(same ? *same : make());
        } else if (!same) {
            items[used] = make();
        } else if (!items[used].sharesWith(*same)) {
            items[used] = *same;
        }
        ++used;
    };
    for (const ItemPlan& plan : plans_) {
        const ChipData& chip = chips[plan.chip];
        if (plan.size == 1) {
            if (grouped) forgetGroupPreference(chip, spaceID);
            const DisplayItem* before =
                lastItem([&](const DisplayItem& item) { return item.chip() && item.chip()->id == chip.id; },
                         [&] { return kSingleIDPrefix + std::to_string(chip.id); });
            // A long row's chips are compared only where they may have changed.
            const bool kept = changed && !std::binary_search(changed->begin(), changed->end(), chip.id);
            const bool same = before && before->chip() && (kept || *before->chip() == chip);
            put(same ? before : nullptr, [&] { return DisplayItem::single(chip); });
        } else {
            const std::string id = kGroupIDPrefix + chip.appKey();
            const DisplayItem* before = lastItem([&](const DisplayItem& item) { return item.id() == id; },
                                                 [&]() -> const std::string& { return id; });
            // Filled over the storage of the group before.
            fillGroup(groupScratch_, chips, plan, focused, spaceID);
            const bool same = before && before->groupData() && *before->groupData() == groupScratch_;
            put(same ? before : nullptr, [&] { return DisplayItem::group(groupScratch_); });
        }
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(used), items.end());
}

void BarViewModel::buildGroupedItems(const ChipList& chips, bool grouped) {
    plans_.clear();
    groupOf_.assign(chips.size(), 0);
    for (size_t i = 0; i < chips.size(); ++i) {
        size_t p = plans_.size();
        // A desktop shows few applications, so a scan of those seen so far finds a chip's group.
        if (grouped) {
            const std::string& key = chips[i].appKey();
            p = 0;
            while (p < plans_.size() && chips[plans_[p].chip].appKey() != key) ++p;
        }
        if (p == plans_.size()) {
            plans_.push_back(ItemPlan{p, i, 0, 0});
        }
        ++plans_[p].size;
        groupOf_[i] = p;
    }
}

void BarViewModel::forgetGroupPreference(const ChipData& chip, uint64_t spaceID) {
    if (!activation_.preferredWindowIDByGroupKey.empty())
        activation_.preferredWindowIDByGroupKey.erase(groupKey(spaceID, chip.appKey()));
}

void BarViewModel::fillGroup(GroupedChipData& group, const ChipList& chips, const ItemPlan& plan,
                             std::optional<uint32_t> focusedID, uint64_t spaceID) {
    members_.clear();
    for (size_t i = plan.chip; members_.size() < plan.size; ++i) {
        if (groupOf_[i] == plan.group) members_.push_back(&chips[i]);
    }
    const ChipData& first = *members_.front();
    auto memberWithID = [&](uint32_t id) -> const ChipData* {
        auto found =
            std::find_if(members_.begin(), members_.end(), [&](const ChipData* m) { return m->id == id; });
        return found == members_.end() ? nullptr : *found;
    };
    const ChipData* focusedMember = focusedID ? memberWithID(*focusedID) : nullptr;
    const ChipData* preferredMember = nullptr;
    if (focusedMember || !activation_.preferredWindowIDByGroupKey.empty()) {
        const std::string key = groupKey(spaceID, first.appKey());
        if (focusedMember) activation_.preferredWindowIDByGroupKey[key] = focusedMember->id;
        if (auto preferred = activation_.preferredWindowIDByGroupKey.find(key);
            preferred != activation_.preferredWindowIDByGroupKey.end()) {
            preferredMember = memberWithID(preferred->second);
            if (!preferredMember) activation_.preferredWindowIDByGroupKey.erase(preferred);
        }
    }
    const ChipData& title = focusedMember ? *focusedMember : preferredMember ? *preferredMember : first;
    const ChipData* front = focusedMember ? focusedMember : preferredMember;

    group.windowIDs.clear();
    for (const ChipData* m : members_) group.windowIDs.push_back(m->id);
    if (front && group.windowIDs.front() != front->id) {
        auto at = std::find(group.windowIDs.begin(), group.windowIDs.end(), front->id);
        std::rotate(group.windowIDs.begin(), at, at + 1);
    }
    group.id.assign(kGroupIDPrefix).append(first.appKey());
    group.appName = first.appName;
    group.bundleIdentifier = first.bundleIdentifier;
    group.icon = first.icon;
    group.badge = first.badge;
    group.displayTitle = title.windowTitle.empty() ? title.appName : title.windowTitle;
    group.windowCount = static_cast<int64_t>(members_.size());
    group.isFocused = focusedMember != nullptr;
    group.wantsAttention = first.wantsAttention;  // the application's request, as on its chips
}

void BarViewModel::applySavedAppOrder(const ChipList& chips, uint64_t spaceID,
                                      const std::vector<SpaceInfo>& spaceList) {
    const auto& orders = settings_->data->chipOrderByDesktop;
    if (orders.empty()) return;
    auto key = desktopKey(spaceID, spaceList);
    if (!key) return;
    auto found = orders.find(*key);
    if (found == orders.end() || found->second.empty()) return;
    const std::vector<std::string>& saved = found->second;

    // The sorted positions of a desktop's order are kept until the order changes.
    SavedOrderIndex& index = savedOrderIndex_[*key];
    if (index.saved != saved) {
        index.saved = saved;
        index.positions.clear();
        for (size_t i = 0; i < saved.size(); ++i)
            index.positions.emplace_back(saved[i], static_cast<int64_t>(i));
        std::stable_sort(index.positions.begin(), index.positions.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    for (ItemPlan& plan : plans_) {
        const std::string& appKey = chips[plan.chip].appKey();
        auto p = std::lower_bound(index.positions.begin(), index.positions.end(), appKey,
                                  [](const auto& entry, const std::string& k) { return entry.first < k; });
        const bool known = p != index.positions.end() && p->first == appKey;
        plan.rank = known ? p->second : std::numeric_limits<int64_t>::max();
    }
    std::stable_sort(plans_.begin(), plans_.end(),
                     [](const ItemPlan& a, const ItemPlan& b) { return a.rank < b.rank; });
}

void BarViewModel::applyUserChipOrder(const ChipList& chips, uint64_t spaceID) {
    auto found = chipOrderBySpace_.find(spaceID);
    if (found == chipOrderBySpace_.end() || found->second.empty()) return;
    // The plans by the ids of their items, the first of each: a drag order holds every item of
    // its desktop, so it is not looked up in them one by one.
    std::unordered_map<uint32_t, size_t> singles;
    std::unordered_map<std::string_view, size_t> groups;
    for (size_t i = 0; i < plans_.size(); ++i) {
        const ChipData& chip = chips[plans_[i].chip];
        if (plans_[i].size == 1) {
            singles.emplace(chip.id, i);
        } else {
            groups.emplace(chip.appKey(), i);
        }
    }
    auto planOf = [&](std::string_view id) -> std::optional<size_t> {
        if (auto windowID = windowIDOfSingleItemID(id)) {
            auto s = singles.find(*windowID);
            return s == singles.end() ? std::nullopt : std::optional(s->second);
        }
        const std::string_view prefix = kGroupIDPrefix;
        if (!id.starts_with(prefix)) return std::nullopt;
        auto g = groups.find(id.substr(prefix.size()));
        return g == groups.end() ? std::nullopt : std::optional(g->second);
    };
    // The dragged order first, each item once; the others after it as they stand.
    std::vector<ItemPlan> ordered;
    ordered.reserve(plans_.size());
    std::vector<bool> taken(plans_.size(), false);
    for (const std::string& id : found->second) {
        if (auto i = planOf(id); i && !taken[*i]) {
            taken[*i] = true;
            ordered.push_back(plans_[*i]);
        }
    }
    for (size_t i = 0; i < plans_.size(); ++i) {
        if (!taken[i]) ordered.push_back(plans_[i]);
    }
    plans_ = std::move(ordered);
}

}  // namespace qv
