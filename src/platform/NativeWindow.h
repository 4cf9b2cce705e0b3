#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Displays.h"
#include "platform/Event.h"
#include "platform/Geometry.h"

namespace qv {

class Pasteboard;

// NSWindow.StyleMask bits.
namespace stylemask {
inline constexpr uint64_t kBorderless = 0;
inline constexpr uint64_t kTitled = 1 << 0;
inline constexpr uint64_t kClosable = 1 << 1;
inline constexpr uint64_t kMiniaturizable = 1 << 2;
inline constexpr uint64_t kResizable = 1 << 3;
inline constexpr uint64_t kNonactivatingPanel = 1 << 7;
inline constexpr uint64_t kFullSizeContentView = 1 << 15;
}  // namespace stylemask

// NSWindow.CollectionBehavior bits.
namespace collectionbehavior {
inline constexpr uint64_t kCanJoinAllSpaces = 1 << 0;
inline constexpr uint64_t kMoveToActiveSpace = 1 << 1;
inline constexpr uint64_t kManaged = 1 << 2;
inline constexpr uint64_t kTransient = 1 << 3;
inline constexpr uint64_t kStationary = 1 << 4;
inline constexpr uint64_t kIgnoresCycle = 1 << 6;
inline constexpr uint64_t kFullScreenAuxiliary = 1 << 8;
}  // namespace collectionbehavior

// Window levels the panels use (NSWindow.Level).
namespace windowlevel {
inline constexpr int kNormal = 0;
inline constexpr int kFloating = 3;
inline constexpr int kMainMenu = 24;
inline constexpr int kPopUpMenu = 101;
}  // namespace windowlevel

// NSWindow.AnimationBehavior values.
namespace animationbehavior {
inline constexpr int kDefault = 0;
inline constexpr int kNone = 2;
}  // namespace animationbehavior

class NativeWindow;

// A tracking area of a window's content (NSTrackingArea): the window tells its owner when the
// pointer enters and leaves the rectangle and, with the mouse-moved option, when it moves inside.
struct TrackingArea {
    Rect rect;  // content coordinates
    uint32_t options = 0;
    std::weak_ptr<NativeWindow> owner;
    // A view that owns the area instead of a window: it gets the area's entered and exited events.
    std::function<void(const Event&)> viewOwner;
    static constexpr uint32_t kMouseEnteredAndExited = 0x01;
    static constexpr uint32_t kMouseMoved = 0x02;
    static constexpr uint32_t kCursorUpdate = 0x04;
    static constexpr uint32_t kActiveAlways = 0x80;
    static constexpr uint32_t kInVisibleRect = 0x200;
};

// A rectangle of a window's content that sets the cursor while the pointer is over it
// (NSView.addCursorRect).
struct CursorRect {
    Rect rect;  // content coordinates
    Cursor cursor = Cursor::arrow;
};

// The properties of a window the window server keeps; a window reports each change of one.
enum class WindowProperty {
    frame,
    level,
    alpha,
    title,
    collectionBehavior,
    ignoresMouseEvents,
    acceptsMouseMovedEvents,
    hidesOnDeactivate,
    becomesKeyOnlyIfNeeded,
    floatingPanel,
    movable,
    movableByWindowBackground,
    animationBehavior,
    shadow,
    opaque,
    backgroundColor,
    titleVisibility,
    titlebarAppearsTransparent,
};

// One window of our process (NSWindow) as the window server and AppKit's event dispatch see it:
// what they read of it, and what they ask of it. Frames are in AppKit's global space (origin at
// the bottom-left corner of the primary screen, y up); content coordinates have their origin at
// the content's top-left corner, y down.
class NativeWindow {
  public:
    virtual ~NativeWindow() = default;

    // --- What the window server reads ---
    virtual uint32_t windowNumber() const = 0;
    virtual Rect frame() const = 0;
    // The content area in the global space: the frame less a titled window's title bar.
    virtual Rect contentRect() const = 0;
    // Between content coordinates and the global space.
    virtual Point convertToScreen(Point contentPoint) const = 0;
    virtual Point convertFromScreen(Point screenPoint) const = 0;
    virtual std::optional<Screen> screen() const = 0;
    virtual int level() const = 0;
    virtual double alpha() const = 0;
    virtual const std::string& title() const = 0;
    virtual uint64_t styleMask() const = 0;
    virtual uint64_t collectionBehavior() const = 0;
    virtual bool ignoresMouseEvents() const = 0;
    virtual bool acceptsMouseMovedEvents() const = 0;
    virtual bool hidesOnDeactivate() const = 0;
    virtual bool becomesKeyOnlyIfNeeded() const = 0;
    virtual bool isFloatingPanel() const = 0;
    virtual bool isMovable() const = 0;
    virtual bool isMovableByWindowBackground() const = 0;
    virtual int animationBehavior() const = 0;
    virtual bool hasShadow() const = 0;
    virtual bool isOpaque() const = 0;
    virtual bool titleVisible() const = 0;
    virtual bool titlebarAppearsTransparent() const = 0;
    // The title bar's close button (standardWindowButton(.closeButton)); none for a window that is
    // not titled and closable.
    virtual std::optional<Rect> closeButtonFrame() const = 0;
    virtual bool canBecomeKey() const = 0;
    virtual bool isKeyWindow() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool isClosed() const = 0;

    // --- What the window server asks of it ---
    virtual void becomeKey() = 0;
    virtual void resignKey() = 0;
    virtual void makeKeyWindow() = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual void close() = 0;
    // The window server moves the window; the window's own rules about its frame apply.
    virtual void setFrame(Rect frame, bool display) = 0;
    virtual void setFrameOrigin(Point origin) = 0;
    // The global space moved under the window: the same place has a new frame.
    virtual void globalSpaceMoved(Rect frame) = 0;

    // --- Events ---
    virtual void sendEvent(const Event& event) = 0;
    // The pointer entered or left a tracking area the window owns.
    virtual void mouseEntered(const Event& event) = 0;
    virtual void mouseExited(const Event& event) = 0;
    // The application offers Command chords here before the key window receives them; true when
    // the window used the chord.
    virtual bool performKeyEquivalent(const Event& event) = 0;
    // Whether a click that activates the window also acts (its content's acceptsFirstMouse).
    virtual bool acceptsFirstMouse(const Event& event) const = 0;
    // An action sent up the responder chain ("copy:"), from the window's first responder; true
    // when a responder handled it.
    virtual bool tryToPerform(const std::string& action, Pasteboard& pasteboard) = 0;
    // The system's appearance, or its reduce-transparency setting, changed.
    virtual void systemAppearanceDidChange(bool dark) = 0;
    virtual void reduceTransparencyDidChange(bool reduce) = 0;

    // --- Content ---
    virtual bool hasContentView() const = 0;
    // Whether the content takes a pointer event at a point of the global space; a transparent part
    // lets it through to the window behind.
    virtual bool hitTest(Point location) const = 0;
    virtual const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const = 0;
    virtual const std::vector<CursorRect>& cursorRects() const = 0;
    // The content's drawing, for a picture of the screen: an SVG group at `origin` (the picture's
    // space), at `opacity`; `idPrefix` keeps its definitions apart from the picture's other groups.
    // Only what shows within `visible` (content coordinates) is drawn, bitmaps at `pixelScale`
    // pixels per point at most.
    virtual void drawContent(std::ostream& svg, Point origin, double opacity, const std::string& idPrefix,
                             double pixelScale, Rect visible) const = 0;
};

}  // namespace qv
