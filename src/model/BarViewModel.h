#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dispatch/Published.h"
#include "model/ActivationState.h"
#include "model/BadgeService.h"
#include "model/ChipData.h"
#include "model/ChipList.h"
#include "model/DisplayItem.h"
#include "model/FocusRules.h"
#include "model/GroupedChipData.h"
#include "model/UserSettings.h"
#include "model/WindowRequests.h"
#include "platform/Platform.h"
#include "tracking/SpaceWindows.h"
#include "tracking/StoreChange.h"
#include "tracking/WindowStore.h"

namespace qv {

// The model behind every bar: the tracked windows as chips per desktop, folded into application
// groups and put in the user's order; the focus the bar shows while an activation is in flight;
// and the chip actions (activate, minimise, close, launch, reorder). Main thread only.
class BarViewModel : public std::enable_shared_from_this<BarViewModel> {
    struct Token {};

  public:
    using SpaceInfo = SpaceWindows::SpaceInfo;
    using ChipMap = std::map<uint64_t, ChipList>;
    using ItemMap = std::map<uint64_t, std::vector<DisplayItem>>;

    static constexpr Seconds kActivationRetryDelay = 0.15;
    static constexpr size_t kSavedAppOrderLimit = 100;

    // Builds the model, follows the store's changes, the settings, badges and attention requests,
    // starts the badge service and refreshes once.
    static std::shared_ptr<BarViewModel> create(Platform& platform, std::shared_ptr<WindowStore> windowStore,
                                                std::shared_ptr<UserSettings> settings,
                                                std::shared_ptr<BadgeService> badgeService);
    BarViewModel(Token, Platform& platform, std::shared_ptr<WindowStore> windowStore,
                 std::shared_ptr<UserSettings> settings, std::shared_ptr<BadgeService> badgeService);
    ~BarViewModel();
    BarViewModel(const BarViewModel&) = delete;
    BarViewModel& operator=(const BarViewModel&) = delete;

    // Told once the model has taken a change of the window store, with the change: whoever follows
    // the store and reads the model follows this instead, and finds the model current.
    StoreChangeSignal storeChangeTaken;

    // --- Published: every refresh assigns all five; a store change placed on a few desktops
    // assigns the focus and the active desktop, and updates the chips and items in place ---
    Published<ChipMap> chipsBySpace;         // window chips per Space, ascending window id
    Published<ItemMap> displayItemsBySpace;  // bar items per Space, grouped and ordered
    Published<std::vector<SpaceInfo>> spaces;
    Published<uint64_t> activeSpaceID{0};
    Published<std::optional<uint32_t>> focusedWindowID;

    const std::shared_ptr<WindowStore>& windowStore() const { return windowStore_; }
    const std::shared_ptr<BadgeService>& badgeService() const { return badgeService_; }
    // The window the user just activated and the system has not yet reported as focused.
    const std::optional<uint32_t>& pendingFocusedWindowID() const {
        return activation_.pendingFocusedWindowID;
    }

    // --- Chips ---
    void refresh();
    // The items the bar of a Space shows on one screen; all of them without an index or with
    // fewer than two screens.
    std::vector<DisplayItem> displayItems(uint64_t spaceID, std::optional<size_t> screenIndex) const;
    // The same, written over `into`, whose storage a bar evaluating on every change reuses.
    void displayItems(uint64_t spaceID, std::optional<size_t> screenIndex,
                      std::vector<DisplayItem>& into) const;
    std::set<std::string> bundleIDsWithWindows(uint64_t spaceID) const;
    // Where a desktop stands among the desktops of its display that are not full screen, as of the
    // last refresh: its number from 1 (none for a full-screen desktop) and how many they are. None
    // for a desktop the listing does not hold. Every bar asks for its own, so it is found once per
    // refresh for all of them.
    struct DesktopOrdinal {
        std::optional<int> number;
        int ordinaryCount = 0;
    };
    std::optional<DesktopOrdinal> desktopOrdinal(uint64_t spaceID) const;
    // A number that moves on whenever the items of a desktop may have changed: a bar that showed
    // them at the same number shows them as they are.
    uint64_t itemsWritten(uint64_t spaceID) const;
    // The places of a desktop's items made again where they stand by its last write, when that
    // write came right after `since`; none when they may have changed otherwise. Items the write
    // took out go to `erased`, each place as it stood when it went, before those made again.
    const std::vector<size_t>* itemsPatchedSince(uint64_t spaceID, uint64_t since,
                                                 const std::vector<size_t>** erased) const;
    std::shared_ptr<const Image> icon(const std::string& bundleID);
    std::optional<std::string> badge(const std::string& bundleID) const;
    std::string appName(const std::string& bundleID);

    // --- Orders ---
    // Drops the item `id` before `before` (at the end without one) on the Space, and remembers the
    // new order for the desktop.
    void moveChip(const std::string& id, const std::optional<std::string>& before, uint64_t spaceID);
    std::string canonicalDisplayItemID(const std::string& id, uint64_t spaceID) const;
    void saveAppOrder(const std::vector<DisplayItem>& items, uint64_t spaceID);

    // --- Actions ---
    // The model's part of an action happens at once; its requests to the application run on that
    // application's worker, each waiting as long as it takes, and what depends on their answers is
    // applied here when they come. Each activation replaces the one before: its requests not made
    // yet are dropped.
    // The activation's token, raised once a later one replaces it; none for a window the store
    // does not hold.
    CancellationTokenPtr activateWindow(uint32_t id, bool focusBeforeActivation = false);
    // The latest activation's token, raised once the next one replaces it.
    CancellationTokenPtr latestActivationToken() const { return activationReplaced_; }
    // Raised by the user's next word on a window (a choice, a minimise, a close), or the model going.
    CancellationTokenPtr userWordToken() const { return userWord_; }
    // Raised by the user's next minimise or close of the window, or the model going.
    CancellationTokenPtr userWordOn(uint32_t windowID);
    // Moves on each time an application other than ours and than the one the bar awaits comes
    // forward: the user (or the world) went elsewhere since a mark taken before.
    uint64_t wentElsewhereMark() const { return wentElsewhere_; }
    // A late step of a choice made before `mark` (a move that waited its turn) still brings its
    // window forward, but the bar no longer draws it focused on its own word once the user went
    // elsewhere since: only its application coming forward shows it.
    void undrawIfWentElsewhere(uint32_t windowID, uint64_t mark);
    void activateUntrackedWindow(uint32_t id, int32_t pid, bool isMinimized);
    // `completion` learns whether every request that counts succeeded: false at once for a window
    // the store does not hold, else when the application has answered. Not called once the model
    // is gone.
    void focusWindowWithAXOnly(uint32_t id, const std::string& context,
                               std::function<void(bool)> completion = {});
    void minimizeWindow(uint32_t id);
    void closeWindow(uint32_t id);
    // The user asked the application to quit: it is asked on its worker by the caller.
    void quitAsked(int32_t pid);
    void launchApp(const std::string& bundleID);

  private:
    friend struct BarViewModelProbe;  // tests reach the orders, the icons and the activation through it

    std::map<uint64_t, std::vector<std::string>> chipOrderBySpace_;  // drag order per Space, in memory
    std::optional<bool> chipOrderIsGrouped_;  // the grouping mode the drag orders were made in
    std::shared_ptr<WindowStore> windowStore_;
    std::shared_ptr<BadgeService> badgeService_;
    std::unordered_map<std::string, std::shared_ptr<const Image>> iconCache_;  // never evicted
    // "_AXUIElementGetWindow" when the lookup found it; empty otherwise.
    AXGetWindowFunction axGetWindow_;
    uint64_t debugEventSequence_ = 0;
    ActivationState activation_;

    static constexpr const char* kGroupIDPrefix = "group-";
    static constexpr const char* kSingleIDPrefix = "s-";
    static std::optional<uint32_t> windowIDOfSingleItemID(std::string_view id);
    void indexDesktops(const std::vector<SpaceInfo>& spaceList);
    std::unordered_map<uint64_t, DesktopOrdinal> desktopOrdinals_;
    std::vector<SpaceInfo> indexedSpaces_;  // the list desktopOrdinals_ was made from

    // One item of a desktop's bar before it is built: a chip, or the chips of one application
    // (`size` of them, the first at `chip`, each with `group` in `groupOf_`).
    struct ItemPlan {
        size_t group = 0;
        size_t chip = 0;
        size_t size = 1;
        int64_t rank = 0;
    };
    // A saved app order sorted by app key, each with its first position, and the order it was
    // made from.
    struct SavedOrderIndex {
        std::vector<std::string> saved;
        std::vector<std::pair<std::string, int64_t>> positions;
    };

    void start();
    // A refresh over the desktops as `listed`.
    void refreshOver(std::vector<SpaceInfo> listed);
    // The rest of a refresh, once `spaces` holds the desktops listed.
    void refreshOverSpaces();
    void takeStoreChange(const StoreChange& change);
    // What the store's news settles of late minimises, quits and the pending focus; the focus to draw.
    FocusDecision settleFocus();
    // Updates only the desktops the change touches, reading the desktops only when a window came,
    // went or was carried; false, having changed nothing, for a change it cannot place so.
    bool refreshPlaced(const StoreChange& change);
    // Publishes the focus and the chips and items drawn with it, over the Spaces last read.
    void publish(std::optional<uint32_t> focused);
    // The same where only the chips of `windowIDs` (ascending) may have changed: those are built
    // again, and the items of the desktops whose chips changed.
    void publishPlaced(std::optional<uint32_t> focused, const std::vector<uint32_t>& windowIDs);
    // The chips of every Space, each list in ascending window id, written over `chips`.
    void buildChips(ChipMap& chips, const std::vector<SpaceInfo>& spaceList, std::optional<uint32_t> focused);
    // What a chip shows of its application.
    struct AppFacts {
        const std::optional<std::string>* bundleID = nullptr;
        std::shared_ptr<const Image> icon;
        std::optional<std::string> badge;
        bool wantsAttention = false;
    };
    AppFacts appFacts(const TrackedWindow& window);
    static void fillChip(ChipData& chip, const TrackedWindow& window, const AppFacts& facts,
                         std::optional<uint32_t> focused);
    // The items of one Space, grouped and ordered, written over `items`; those that show what they
    // showed in `last` are its items. With `changed` (sorted), a window's chip not among them is the
    // one `last` was built from.
    void buildItems(const ChipList& chips, uint64_t spaceID,
                    const std::vector<SpaceInfo>& spaceList, bool grouped, std::optional<uint32_t> focused,
                    const std::vector<DisplayItem>& last, std::vector<DisplayItem>& items,
                    const std::vector<uint32_t>* changed = nullptr);
    // The items of an ungrouped desktop whose chips changed where they stand (patchedChips_), each
    // made again in its place; false when one is not found there, for a whole build.
    // The items of gone chips (goneChips_) are erased first, their places in `erased` in turn.
    bool patchItems(std::vector<DisplayItem>& items, const ChipList& chips, uint64_t spaceID,
                    std::vector<size_t>& places, std::vector<size_t>& erased);
    // One plan per chip, or per application when grouped; `groupOf` gets each chip's plan.
    void buildGroupedItems(const ChipList& chips, bool grouped);
    // Fills a group of the chips of `plan`; keeps the preferred window of each group current.
    void fillGroup(GroupedChipData& group, const ChipList& chips, const ItemPlan& plan,
                   std::optional<uint32_t> focusedID, uint64_t spaceID);
    void forgetGroupPreference(const ChipData& chip, uint64_t spaceID);
    void applySavedAppOrder(const ChipList& chips, uint64_t spaceID,
                            const std::vector<SpaceInfo>& spaceList);
    void applyUserChipOrder(const ChipList& chips, uint64_t spaceID);
    std::shared_ptr<const Image> resolveIcon(const TrackedWindow& window);
    std::shared_ptr<const Image> locatedIcon(const std::string& bundleID);
    // A new activation: the one before is replaced, its retry cancelled. Returns its number.
    uint64_t beginActivation();
    // The user said something new of a window: what waits on the word before it stops.
    void userSpoke(std::optional<uint32_t> windowID = std::nullopt);
    ActivationRequest activationRequest(int32_t pid, uint32_t windowID, bool isMinimized,
                                        bool focusBeforeActivation);
    // `retries`: a tracked window's activation, retried once when its window is not found.
    void askActivation(const ActivationRequest& request, uint64_t seq, bool retries, bool ourAppActivated);
    void applyActivationAnswer(const ActivationRequest& request, uint64_t seq, bool retries,
                               ActivationAnswer answer);
    // Drops the bar's own word on the focus once the application took none of the activation.
    void giveUpPendingFocus(uint32_t windowID);
    // An application came forward: a pending focus whose application had come forward before is
    // given up, the user having gone elsewhere since.
    void handleAppActivated(int32_t pid);
    // The application carried out the activation of the pending focus's window: one the window
    // server still shows off screen (on a desktop not shown) does not take its application's focus
    // there, and the bar shows what the system says is focused instead; otherwise the store's
    // focus at that moment is noted.
    void pendingFocusCarriedOut(uint32_t windowID);
    // A pending focus carried out is dropped once the store names another window focused since.
    // Before the focus is resolved at each refresh.
    void dropPendingFocusOvertaken();
    // What the window server holds of a window now, read on the main thread at no cost; none
    // when its list could not be read.
    struct WindowServerSight {
        bool listed = false;
        bool onScreen = false;
    };
    std::optional<WindowServerSight> windowServerSight(uint32_t windowID) const;
    // Notes whether the application of a pending focus just asked for is frontmost already.
    void notePendingFocusFront(int32_t pid);
    void retryActivation(const ActivationRequest& request, uint64_t seq);
    // The window's focus and raise asked again, its answer taken as a retry's.
    void askFocusAndRaise(const ActivationRequest& request, uint64_t seq);
    void applyRetryAnswer(const ActivationRequest& request, uint64_t seq, ActivationAnswer answer);
    void applyAXOnlyFocus(uint32_t windowID, int32_t pid, uint64_t seq, AXOnlyFocusAnswer answer);
    void applyMinimizeAnswer(bool minimized);

    // --- The user's last choice against late effects (BarViewModelChoice.cpp) ---
    // The window the latest activation brings forward, while no later action of the user's has
    // undone that choice.
    struct Choice {
        uint32_t windowID = 0;
        int32_t pid = 0;
        // A window only the switcher saw, that its application could not find when asked (a slow
        // one answering too late): asked again once the store learns of it.
        bool awaitsWindow = false;
        // Its window was minimised when chosen: found minimised later, it was minimised since.
        bool minimizedWhenChosen = false;
    };
    // Whether the choice still stands as the world is now: its application is frontmost (the user
    // has gone nowhere else) and its window is there.
    bool choiceStands() const;
    // A replaced activation's change landed after the choice: the choice is carried out again
    // when that change put its window over the chosen one, or its application in front.
    void choiceOvertakenBy(uint32_t windowID, int32_t pid);
    // A minimise the application has not been seen to carry out may still land, after the user
    // chose the window again: an activation asks to un-minimise such a window too.
    bool mayBeMinimized(const TrackedWindow& window) const;
    // The application answered a request about the window that activation `seq` made: a minimise
    // sent before it has been carried out, or never will be.
    void minimizeSettled(uint32_t windowID, uint64_t seq);
    // A minimise that lands against a standing choice is undone by carrying the choice out again,
    // and a pending focus on a window minimised meanwhile is given up. Before the focus is resolved
    // at each refresh.
    void settleLateMinimises();
    // The chosen window is focused and raised again, under the latest activation's token.
    void reassertChoice(bool unminimize);
    // A choice waiting for its window is carried out once the store knows the window.
    void carryOutAwaitedChoice();
    // A quit the user asked for may still land, however late: the application carries it out before
    // anything asked of it afterwards (a hung one takes the request and quits once it answers). Its
    // windows are not drawn focused on the bar's own word when brought forward meanwhile.
    bool quitUnderWay(int32_t pid) const;
    // Forgets the quits of processes ended. At each refresh.
    void forgetQuitsCarriedOut();

    Platform& platform_;
    // The latest activation's number: its answers are applied, an earlier one's dropped.
    uint64_t latestActivation_ = 0;
    // Raised when the latest activation is replaced, or the model goes; one stands before the
    // first, so that work begun before any choice learns of it.
    CancellationTokenPtr activationReplaced_ = makeCancellationToken();
    CancellationTokenPtr userWord_ = makeCancellationToken();
    std::unordered_map<uint32_t, CancellationTokenPtr> userWordOn_;
    std::optional<Choice> choice_;
    uint64_t wentElsewhere_ = 0;
    Subscription activationObserver_;
    // Windows we asked to minimise, with the number of the last activation before, until the store
    // sees them minimised, they go, or their application answers a later request about them. A
    // minimise not answered in time is not withdrawn: the application carries it out whenever it
    // answers again.
    std::map<uint32_t, uint64_t> unsettledMinimizes_;
    // Windows we asked to close whose application has not answered that request yet: each may go
    // before any later request about it lands, so the bar does not draw it focused on its own word.
    std::multiset<uint32_t> unansweredCloses_;
    // Processes the user asked to quit, until they end.
    std::set<int32_t> quitsAsked_;
    SpaceWindows spaceWindows_;
    std::shared_ptr<UserSettings> settings_;
    Subscription badgeCancellable_;
    Subscription attentionCancellable_;
    Subscription settingsCancellable_;
    Subscription storeChanges_;
    // What the refresh before last published, whose storage the next refresh writes over.
    ChipMap spareChips_;
    ItemMap spareItems_;
    // Settings, badges or attention changed since every desktop was last built: only a whole
    // refresh shows them on every desktop.
    bool wholeRefreshDue_ = true;
    // The focus the chips were drawn with: the published focus may go ahead of them.
    std::optional<uint32_t> chipsFocus_;
    // Storage a placed refresh builds one desktop's items over.
    std::vector<DisplayItem> itemScratch_;
    std::vector<std::pair<uint64_t, uint32_t>> patchedChips_;
    std::vector<std::pair<uint64_t, uint32_t>> goneChips_;
    // The writes of the items: the count, the last that wrote every desktop's, and the last of each
    // desktop's written alone.
    uint64_t itemWrites_ = 0;
    uint64_t wholeItemsWrite_ = 0;
    std::unordered_map<uint64_t, uint64_t> placedItemsWrites_;
    // Of each desktop, the write that made some of its items again in place, the write before it
    // and the places (itemsPatchedSince).
    struct ItemsPatch {
        uint64_t write = 0;
        uint64_t since = 0;
        std::vector<size_t> places;
        std::vector<size_t> erased;  // items taken out, each place as it stood when it went
    };
    std::unordered_map<uint64_t, ItemsPatch> itemsPatches_;
    // The bundle identifiers of the chips of each Space whose bars asked for them since the last
    // refresh: every bar of a desktop asks on every change.
    mutable std::map<uint64_t, std::set<std::string>> bundleIDsBySpace_;
    GroupedChipData groupScratch_;
    // Scratch of the item plans of one Space.
    std::vector<ItemPlan> plans_;
    std::vector<size_t> groupOf_;
    std::vector<const ChipData*> members_;
    std::map<std::string, SavedOrderIndex, std::less<>> savedOrderIndex_;  // by desktop key
};

}  // namespace qv
