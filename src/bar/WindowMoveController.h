#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bar/DesktopNavigation.h"
#include "bar/DesktopSwitcher.h"
#include "dispatch/CancellationToken.h"
#include "model/BarViewModel.h"
#include "platform/Platform.h"
#include "tracking/AXWindowID.h"
#include "tracking/SpaceWindows.h"
#include "tracking/WindowStore.h"

namespace qv {

// Carries other applications' windows between desktops the way the user does: their title bar is
// grabbed with synthesised mouse events and, while the button is held, the desktop changes. One
// move at a time; those asked meanwhile wait their turn. Main thread only.
class WindowMoveController : public std::enable_shared_from_this<WindowMoveController> {
    struct Token {};

  public:
    // What a move asks of the bar's panels.
    class Host {
      public:
        virtual ~Host() = default;
        virtual double barHeight(uint32_t onDisplay) const = 0;
        // Closes every bar's hover pop-up at once: the pointer leaves for a title bar it is to press.
        virtual void dismissThumbnailPopups() = 0;
    };

    // A window carried to another display, held until that display's desktop is active.
    struct PendingDrag {
        uint32_t windowID = 0;
        uint64_t sourceSpaceID = 0;
        uint64_t targetSpaceID = 0;
        Point mouseDownPoint;  // the grab point
        // Where the window was read: the drop point is found from it against the displays as they
        // are at the drop, since one may be rearranged while the button is held.
        DragGeometry geometry;
        // Raised by the user's next choice of a window: activation is then not handed back.
        CancellationTokenPtr replaced;
    };
    // A window carried to another desktop of its display by the desktop's shortcut while held.
    struct PendingSilicaMove {
        uint32_t windowID = 0;
        uint64_t targetSpaceID = 0;
        Point mouseDownPoint;
        Point dropPoint;
        std::optional<RunningApplication> previousApp;  // given activation back after the drop
        // Past the usual switch's time (`overdue`), the window is held until the switch is
        // announced, or `bound` lets it go.
        bool overdue = false;
        WorkItemPtr bound;
        CancellationTokenPtr replaced;  // as a drag's
    };

    static std::shared_ptr<WindowMoveController> create(Platform& platform, const SpaceWindows& spaceWindows,
                                                        std::shared_ptr<WindowStore> windowStore,
                                                        std::shared_ptr<BarViewModel> viewModel,
                                                        std::shared_ptr<DesktopSwitcher> switcher,
                                                        Host& host);
    WindowMoveController(Token, Platform& platform, const SpaceWindows& spaceWindows,
                         std::shared_ptr<WindowStore> windowStore, std::shared_ptr<BarViewModel> viewModel,
                         std::shared_ptr<DesktopSwitcher> switcher, Host& host);
    WindowMoveController(const WindowMoveController&) = delete;
    WindowMoveController& operator=(const WindowMoveController&) = delete;

    // `pid`, the window's application when the move was asked; none takes the store's.
    void moveWindowToSpaceByDragging(uint32_t id, uint64_t from, uint64_t to,
                                     std::optional<int32_t> pid = std::nullopt);
    // Desktop numbers count the desktops of the window's own display.
    void moveWindow(uint32_t windowID, int toDesktopNumber);
    // Whether a "Move to" of the window waits its turn behind another move. One the user's later
    // word called off only waits to be dropped, and will not be made.
    bool windowMoveQueued(uint32_t id) const {
        return std::any_of(queuedWindowMoves_.begin(), queuedWindowMoves_.end(),
                           [id](const QueuedWindowMove& m) { return m.windowID == id && !calledOff(m); });
    }
    bool hasQueuedMoves() const { return !queuedWindowMoves_.empty(); }
    void beginQueuedWindowMove();

    const std::optional<PendingDrag>& pendingDrag() const { return pendingWindowMoveDrag_; }
    const std::optional<PendingSilicaMove>& pendingSilicaMove() const { return pendingSilicaWindowMove_; }
    void finishPendingWindowMoveDrag(PendingDrag pending, std::optional<RunningApplication> previousApp);
    // Past the usual switch's time: lets the window go once its desktop shows, otherwise holds it
    // until the switch is announced.
    void finishOverdueSilicaWindowMove(uint32_t windowID);

  private:
    using SpaceInfo = SpaceWindows::SpaceInfo;

    // A move asked for while another was under way, made once that one has ended, unless the user
    // chose another window meanwhile (`replaced`, the choice that stood when it was asked).
    struct QueuedWindowMove {
        uint32_t windowID = 0;
        int32_t pid = 0;  // its application when the move was asked
        uint64_t from = 0;
        uint64_t to = 0;
        CancellationTokenPtr replaced;
        // Its window's desktop is being brought forward, since then.
        std::optional<Seconds> awaitingDesktopSince;
        // Raised once the user minimises or closes the window: the later word stands.
        CancellationTokenPtr userWord;
        // The model's mark when the move was asked: the user going elsewhere since leaves the
        // window undrawn when its move begins.
        uint64_t elsewhereMark = 0;
    };
    // The user chose a window since it was asked, or minimised or closed this one.
    static bool calledOff(const QueuedWindowMove& m) {
        return isCancelled(m.replaced) || isCancelled(m.userWord);
    }

    static constexpr Seconds kWindowMoveBeginDelay = 0.18;
    static constexpr Seconds kWindowMoveDragTimeout = 1.5;

    bool windowMoveUnderWay() const;
    // Every way a move ends comes here: the next one asked meanwhile begins.
    void windowMoveEnded();
    // A move of a window whose desktop does not show goes first in the queue, to wait for its
    // desktop; false, and nothing queued, when the window shows or is on no desktop. One `underWay`
    // gives its place to a move of the same window asked meanwhile.
    bool awaitWindowDesktop(uint32_t id, int32_t pid, uint64_t from, uint64_t to,
                            CancellationTokenPtr replaced, bool underWay = false);
    // Whether the window server lists the window on a desktop shown now; none when it lists it on
    // no desktop.
    std::optional<bool> windowShows(uint32_t id);
    // Whether the window server lists the desktop now.
    bool desktopListed(uint64_t spaceID);
    // Whether the window server lists it now as a full-screen desktop.
    bool isFullScreenDesktop(uint64_t spaceID);
    bool shouldUseSilicaWindowMove(uint64_t from, uint64_t to);
    // Each asks where the window is, and presses its title bar once the application has answered,
    // unless the move's activation was replaced meanwhile (`replaced` raised).
    void beginSilicaWindowMove(uint32_t windowID, int32_t pid, uint64_t sourceSpaceID, uint64_t targetSpaceID,
                               CancellationTokenPtr replaced);
    void finishSilicaWindowMove(uint32_t windowID);
    void beginWindowMoveDrag(uint32_t windowID, int32_t pid, uint64_t sourceSpaceID, uint64_t targetSpaceID,
                             CancellationTokenPtr replaced);
    // Asks the window's application; `answer` runs on the main queue with none when the window or
    // its position and size cannot be read, or the move was replaced first. The window is put on
    // the display of `sourceSpaceID` first when its title bar lies off it.
    void dragGeometryForWindow(uint32_t windowID, int32_t pid, uint64_t sourceSpaceID,
                               CancellationTokenPtr replaced,
                               std::function<void(std::optional<DragGeometry>)> answer);
    // A rectangle of the screens' space (bottom-left origin) in the window server's space.
    Rect cgScreenRect(const Rect& rect, const std::vector<Screen>& among);
    Point dragDestinationPoint(uint64_t from, uint64_t to, const DragGeometry& geometry);
    // Synthesised events: no source, flags set explicitly, posted at the HID tap. False when the
    // event could not be made (nothing is posted then).
    bool postMouseEvent(CGEventType type, Point at);
    // The rest of a carried window's drag: to the drop point (through the midpoint) and released.
    void releaseDrag(Point grab, Point drop);
    void refreshSpacesSoon();
    // Whether another move holds a window already.
    bool windowMovePending() const;
    // Whether the grab point read on the worker still takes the window, by the window list; or,
    // when it does not, whether only another window over it stands in the way, or the window is
    // off screen (minimised, or not yet back from the Dock).
    enum class GrabPointSight { holds, covered, offScreen, lost };
    GrabPointSight grabPointSight(uint32_t windowID, const DragGeometry& geometry);
    // Asks where the window's title bar is, then presses it (by the shortcut move when `silica`,
    // by the drag otherwise); a window whose desktop went out of sight meanwhile waits for it, and
    // one another window still covers, not on screen, or not found while its desktop shows, is read
    // once more (`again`) before the move lets go.
    void pressOnceRead(uint32_t windowID, int32_t pid, uint64_t sourceSpaceID, uint64_t targetSpaceID,
                       CancellationTokenPtr replaced, bool silica, bool again = false);
    // The rest of a move once the window's whereabouts are known: the title bar is pressed.
    void pressForSilicaWindowMove(uint32_t windowID, int32_t pid, uint64_t sourceSpaceID,
                                  uint64_t targetSpaceID, const DragGeometry& geometry,
                                  CancellationTokenPtr replaced);
    void pressForWindowMoveDrag(uint32_t windowID, int32_t pid, uint64_t sourceSpaceID,
                                uint64_t targetSpaceID, const DragGeometry& geometry,
                                CancellationTokenPtr replaced);

    Platform& platform_;
    const SpaceWindows& spaceWindows_;
    std::shared_ptr<WindowStore> windowStore_;
    std::shared_ptr<BarViewModel> viewModel_;
    AXGetWindowFunction axGetWindow_;  // empty when not found
    std::shared_ptr<DesktopSwitcher> switcher_;
    Host& host_;
    // A move waits out its delay and its window's whereabouts before pressing the title bar.
    bool windowMoveRequested_ = false;
    std::optional<PendingDrag> pendingWindowMoveDrag_;
    WorkItemPtr pendingWindowMoveDragTimeoutWork_;
    std::optional<PendingSilicaMove> pendingSilicaWindowMove_;
    std::vector<QueuedWindowMove> queuedWindowMoves_;  // in the order asked, one per window
    CancellationTokenPtr windowMoveReplaced_;          // the latest move's activation
    // The window whose move already waited once for its desktop to come back before its press:
    // its own activation may take the desktop away each time (a minimised window that stays so
    // brings its application forward on another desktop), so it waits no second time.
    std::optional<uint32_t> windowMoveWaitedAgain_;
};

}  // namespace qv
