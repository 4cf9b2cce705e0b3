#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bar_views/BarMenu.h"
#include "bar_views/ChipReorder.h"
#include "bar_views/PopupPlacement.h"
#include "bar_views/SpaceSwitcher.h"
#include "bar_views/ThumbnailPopups.h"
#include "model/BarMetrics.h"
#include "model/BarViewModel.h"
#include "model/PinStore.h"
#include "model/UserSettings.h"
#include "model/WindowMenus.h"
#include "platform/Platform.h"
#include "ui/View.h"

namespace qv {

// The root view of one bar panel: the launcher button, the scrolling row of pinned apps and of the
// desktop's window and group chips, the desktop switcher's place and the show-desktop strip, over
// the bar's background. The bar manager builds it with the models it observes, the geometry of the
// bar's size and the callbacks through which it asks the manager to act; it lives as long as its
// panel shows it. Main thread only.
class BarContentView : public View, public std::enable_shared_from_this<BarContentView> {
  public:
    using HoverTarget = qv::HoverTarget;

    // --- Given by the bar manager ---
    // The models the bar shows, its desktop and screen, and the lengths of its size.
    struct Setup {
        std::shared_ptr<BarViewModel> viewModel;
        std::shared_ptr<PinStore> pinStore;
        std::shared_ptr<UserSettings> settings;
        uint64_t spaceID = 0;
        std::optional<size_t> screenIndex;  // the bar's screen, for per-screen filtering
        BarMetrics metrics;
    };
    BarContentView(Platform& platform, Setup setup);
    ~BarContentView() override;
    BarContentView(const BarContentView&) = delete;
    BarContentView& operator=(const BarContentView&) = delete;

    std::function<void()> onMenuTapped;
    std::function<void(uint64_t spaceID)> onSpaceSwitchRequested;
    std::function<void(uint32_t windowID, uint64_t fromSpaceID, uint64_t toSpaceID)>
        onMoveWindowToSpaceRequested;
    std::function<void(bool overChips)> onChipsAreaHoverChanged;
    std::function<void()> onThumbnailWillShow;
    // Opens the settings window; the bar's menu item does nothing without it.
    std::function<void()> onSettingsRequested;

    // The hover and pop-up state of the bar's thumbnails.
    const std::shared_ptr<ThumbnailPopups>& thumbnailPopups() const { return thumbnailPopups_; }
    void setThumbnailPopups(std::shared_ptr<ThumbnailPopups> popups) { thumbnailPopups_ = std::move(popups); }
    const std::shared_ptr<BarViewModel>& viewModel() const { return viewModel_; }
    const std::shared_ptr<UserSettings>& settings() const { return settings_; }
    uint64_t spaceID() const { return spaceID_; }
    std::optional<size_t> screenIndex() const { return screenIndex_; }
    // The bar's panel went to another screen; the caller asks for the update.
    void setScreenIndex(size_t screenIndex) { screenIndex_ = screenIndex; }
    const BarMetrics& metrics() const { return metrics_; }
    // Where each chip was last laid out, and where they stood when the drag under way began.
    const ChipFrameMap& pinnedChipFrames() const { return pinnedChipFrames_; }
    const ChipFrameMap& chipFrames() const { return chipFrames_; }
    const ChipFrameMap& pinnedDragStartFrames() const { return pinnedDragStartFrames_; }
    const ChipFrameMap& chipDragStartFrames() const { return chipDragStartFrames_; }

    static constexpr double kDragMinimumDistance = 4;
    static constexpr double kDraggedOpacity = 0.82;
    static constexpr double kDraggedScale = 1.05;
    static constexpr Seconds kInsertionAnimation = 0.16;
    static constexpr Seconds kDraggedAnimation = 0.12;
    static constexpr double kRowPadding = 5;

    // What one evaluation of the bar is built from.
    struct Inputs {
        std::optional<size_t> screenFilter;
        std::vector<DisplayItem> items;
        std::set<std::string> bundleIDsWithWindows;  // the whole desktop, every screen
        std::vector<std::string> visiblePinnedBundleIDs;
        // What the chip of each visible pin shows.
        struct Pinned {
            std::string appName;
            std::shared_ptr<const Image> icon;
            std::optional<std::string> badge;
            bool wantsAttention = false;
            friend bool operator==(const Pinned&, const Pinned&) = default;
        };
        std::vector<Pinned> pinned;
        DesktopPosition desktop;  // the switcher's number
        // The model's write of the items (itemsWritten), when they are its unfiltered items of
        // `itemsSpace`; 0: not known.
        uint64_t itemsWrite = 0;
        uint64_t itemsSpace = 0;

        // The ids of the items, in their order: what a drag reorders.
        std::vector<std::string> visibleChipIDs() const;
        bool sameAs(const Inputs& other) const;
        // All but the items and their ids.
        bool sameBesideItems(const Inputs& other) const;
        void swapBesideItems(Inputs& other);
        // Whether `to`'s items at `places` are those here.
        bool sameItemsAt(const std::vector<DisplayItem>& to, const std::vector<size_t>& places) const;
    };
    Inputs inputs() const;
    // What the last evaluation showed.
    const Inputs& shownInputs() const { return shown_; }

    Node body() override;
    // Whether the models now give other inputs than those of the last evaluation.
    bool inputsChanged() override;

    // --- The row while a chip is dragged ---
    double pinnedChipOffset(const std::string& id,
                            const std::vector<std::string>& visiblePinnedBundleIDs) const;
    double chipOffset(const std::string& id, const std::vector<std::string>& visibleChipIDs) const;
    // The first change of a drag fixes its chip and the frames; every change moves it.
    void pinnedDragChanged(const std::string& id, const DragValue& value);
    void pinnedDragEnded(const std::string& id, const DragValue& value);
    void chipDragChanged(const std::string& id, const DragValue& value);
    void chipDragEnded(const std::string& id, const DragValue& value);

    // --- Chip actions ---
    void handlePrimaryChipTap(uint32_t windowID, bool isFocused);
    void handleGroupedChipTap(const GroupedChipData& group);
    // A pop-up card's click.
    void activateWindowDeferred(uint32_t windowID);
    // A normal quit request to the app of a tracked window; nothing for an untracked one.
    void quitApp(uint32_t windowID);

    // --- The bar's panel moved, its display's frame having changed, closed, or its desktop went ---
    // What stands above the bar where the bar no longer is closes: the thumbnail pop-up, the
    // context menu shown for `barPanel` (another bar's stays), and through `barMoves` the desktop
    // list.
    void barLeftItsPlace(const Panel& barPanel);
    // The displays changed: a pop-up or desktop list placed for the screens as they were would
    // stand off its chip or bar, or off every display, and the list's desktops may have merged.
    void screensChanged();
    Published<uint64_t> barMoves{0};
    static BarMoveObserver observeMoves(std::weak_ptr<BarContentView> bar);

    // --- Menus ---
    // Where a window of this bar can be sent, worked out afresh on every call.
    std::vector<MoveToDisplayGroup> moveToGroupsExcludingCurrentSpace() const;
    // The right presses that close and hold back the thumbnails, heard from when the bar shows
    // until it goes.
    void startContextMenuSuppressionMonitor();
    void stopContextMenuSuppressionMonitor();

  private:
    friend struct BarContentViewProbe;  // tests reach the drag state and the frames through it

    std::shared_ptr<BarViewModel> viewModel_;
    std::shared_ptr<PinStore> pinStore_;
    std::shared_ptr<UserSettings> settings_;
    uint64_t spaceID_ = 0;
    std::optional<size_t> screenIndex_;
    BarMetrics metrics_;
    std::shared_ptr<ThumbnailPopups> thumbnailPopups_ = std::make_shared<NoThumbnailPopups>();
    bool reduceTransparency_ = false;  // the system's setting, followed while the view lives
    ChipFrameMap pinnedChipFrames_;    // by bundle id
    ChipFrameMap pinnedDragStartFrames_;
    std::optional<std::string> draggedPinnedBundleID_;
    Size pinnedDragTranslation_;
    std::optional<int> pinnedDragInsertionIndex_;
    ChipFrameMap chipFrames_;  // by chip id
    ChipFrameMap chipDragStartFrames_;
    std::optional<std::string> draggedChipID_;
    Size chipDragTranslation_;
    std::optional<int> chipDragInsertionIndex_;

    // --- What a chip of the row is built from (BarContentChips.cpp) ---
    // What a chip shows is built from its inputs alone, so that the bar reuses a chip whose inputs
    // equal the last evaluation's; its place in the row while a chip is dragged is modifiers around
    // it, so that a drag moves chips without building them. What all chips share is one record,
    // replaced only when it changes, so that chips compare it by identity.
    struct ChipContext {
        Platform* platform = nullptr;
        std::weak_ptr<BarContentView> view;
        std::weak_ptr<ThumbnailPopups> popups;
        std::weak_ptr<BarViewModel> viewModel;
        std::shared_ptr<PinStore> pinStore;
        BarMetrics metrics;
        bool showChipTitles = true;
        bool showWindowTitles = true;
        bool usesLightBar = false;
        bool sameAs(const ChipContext& other) const;
    };
    // A chip's place in its row while one of the row's chips is dragged.
    struct ChipSlot {
        std::string id;
        bool dragged = false;
        double offset = 0;
        std::optional<int> insertionIndex;
        std::optional<std::string> draggedID;
        friend bool operator==(const ChipSlot&, const ChipSlot&) = default;
    };
    struct ItemChipInputs {
        std::shared_ptr<const ChipContext> context;
        std::shared_ptr<const DisplayItem> item;  // shared with the handlers that report it
        bool operator==(const ItemChipInputs& other) const;
    };
    struct PinnedChipInputs {
        std::shared_ptr<const ChipContext> context;
        std::string bundleID;
        std::string appName;
        std::shared_ptr<const Image> icon;
        std::optional<std::string> badge;
        bool wantsAttention = false;
        friend bool operator==(const PinnedChipInputs&, const PinnedChipInputs&) = default;
    };
    static Node itemChip(const ItemChipInputs& in);
    static Node pinnedChip(const PinnedChipInputs& in);
    // The modifiers every chip of a row gets: frame report, drag look, offset, animations, gesture.
    static Node wrapChip(Node chip, const ChipContext& context, const ChipSlot& slot, bool pinnedRow);
    static Binding<bool> pinBinding(const std::shared_ptr<PinStore>& store, const std::string& bundleID,
                                    PinDestination destination);
    // A window or group chip as the last evaluation built it, which the next one reuses while its
    // inputs and place stay the same: a row of thousands builds only what changed.
    struct BuiltChip {
        std::string id;
        const ChipContext* context = nullptr;  // kept alive by the content's inputs
        std::optional<DisplayItem> item;
        Node content;  // the memo of what it shows
        // Its place: its offset, whether it is the one dragged, and the drag it was placed in.
        double offset = 0;
        bool dragged = false;
        uint64_t drag = 0;
    };

    // inputs(), written over `in`, whose storage each evaluation reuses.
    void fillInputs(Inputs& in) const;
    // The places where the model's items changed since those of `in`, when its writes tell and no
    // filter is wanted; none when they must be looked at in full. The places of items taken out
    // before those changed go to `erased` (itemsPatchedSince).
    const std::vector<size_t>* itemsChangedSince(const Inputs& in, std::optional<size_t> filter,
                                                 const std::vector<size_t>** erased) const;
    // The items and their ids, written over only where they changed when that is known; true, with
    // the places in `changed` and those of the items taken out in `taken` (itemsPatchedSince), then.
    bool fillItems(Inputs& in, std::vector<size_t>* changed, std::vector<size_t>* taken) const;
    void fillBesideItems(Inputs& in) const;
    void startObservingIfNeeded();
    // Whether the items of the bar's desktop in `items` are those it shows, and the rest of what it
    // shows can only have changed with them.
    bool showsItemsOf(const BarViewModel::ItemMap& items) const;
    void reportFrame(bool pinnedRow, const std::string& id, const Rect& frame);
    // The context of this evaluation's chips: the last one while nothing in it changed.
    void updateChipContext();
    // A pinned chip's place in its row; the window chips' are found in itemChips.
    ChipSlot pinnedSlot(const std::string& bundleID, const std::vector<std::string>& visible) const;
    Node chipsRow(const Inputs& in);
    Node pinnedRowChip(const Inputs& in, size_t i) const;
    // The window and group chips of the row, reusing those built before.
    void itemChips(const Inputs& in, std::vector<Node>& row);
    // The last row written over where its chips changed, when it holds the same chips in the same
    // places but those `erased` (each place as it stood when it went), none is dragged and nothing
    // else holds the row; false when the row must be built again, the erased chips then gone from
    // it and from the built ones alone.
    bool patchRow(const Inputs& in, const std::vector<size_t>* changed, const std::vector<size_t>& erased);
    std::shared_ptr<Queue> mainQueue() const;

    Platform& platform_;
    bool observing_ = false;
    std::optional<uint64_t> shownSpaceID_;
    Inputs shown_;
    uint64_t shownItemsWrite_ = 0;  // the model's write of the items shown (itemsWritten)
    Inputs next_;                   // inputsChanged()'s, kept for its storage
    bool nextIsFresh_ = false;      // inputsChanged() just found them changed
    bool nextPatches_ = false;      // next_ holds all but the items, which shown_'s are brought up to
    // The places of the items that changed at the last evaluation, when known.
    std::vector<size_t> changedItems_;
    std::vector<size_t> erasedItems_;  // and of those taken out before them
    bool changedItemsKnown_ = false;
    Subscription accessibilityObserver_;
    Subscription itemsObserver_;
    std::unique_ptr<ContextMenuSuppressionMonitor> contextMenuMonitor_;
    std::shared_ptr<const ChipContext> chipContext_;
    // In the order of the last evaluation, each held apart so that taking one out of a long row
    // moves pointers only; the row holds them in the same order from chipsRowStart_ on.
    std::vector<std::unique_ptr<BuiltChip>> builtChips_;
    size_t chipsRowStart_ = 0;
    // The drag the chips are placed in: which chip, and where it would drop; counted at each change.
    std::optional<std::string> placedDrag_;
    std::optional<int> placedInsertion_;
    uint64_t drags_ = 0;
    std::vector<std::unique_ptr<BuiltChip>> spareChips_;  // the storage of the one before
    std::vector<size_t> changedChips_;   // patchRow's, kept for its storage
    // The row of the last evaluation, which its lazy stack shares until it is gone, and the row
    // before, whose storage the next one fills.
    std::shared_ptr<std::vector<Node>> row_;
    std::shared_ptr<std::vector<Node>> spareRow_;
};

}  // namespace qv
