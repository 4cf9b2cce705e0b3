#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dispatch/Runtime.h"
#include "platform/Displays.h"
#include "platform/Event.h"
#include "platform/NativeWindow.h"
#include "ui/Animation.h"
#include "ui/Color.h"
#include "ui/HostingView.h"

namespace qv {

class Windowing;

// A panel window of our process (NSPanel). Frames are in AppKit's global space (origin at the
// bottom-left corner of the primary screen, y up). Subclasses override the behaviour AppKit lets
// them override: key and main rules, frame changes, event dispatch, entering and leaving. Every
// change of a property the window server keeps goes through a setter that tells it.
class Panel : public NativeWindow, public std::enable_shared_from_this<Panel> {
  public:
    // Creates the panel; it is not on screen until ordered front. Call `attach()` once the panel is
    // held by a shared_ptr (Panel::make does both).
    Panel(Windowing& windowing, Runtime& runtime, Rect contentRect, uint64_t styleMask);
    ~Panel() override;
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        auto p = std::make_shared<T>(std::forward<Args>(args)...);
        p->attach();
        return p;
    }
    void attach();

    uint32_t windowNumber() const override { return windowNumber_; }
    Windowing& windowing() { return windowing_; }
    Runtime& runtime() { return runtime_; }

    // --- Frame ---
    Rect frame() const override { return frame_; }
    void setFrame(Rect frame, bool display) override;
    virtual void setFrame(Rect frame, bool display, bool animate);
    void setFrameOrigin(Point origin) override;
    // The global space moved under the window (the primary screen changed): the same place has a
    // new frame. Nothing moved, so no rule about who may change the frame applies.
    void globalSpaceMoved(Rect frame) override { applyFrame(frame); }
    void setContentSize(Size size);
    Rect contentRect() const override;  // the content area in global coordinates
    // Converts between the content's own space (top-left origin, y down) and the global space.
    Point convertToScreen(Point contentPoint) const override;
    Point convertFromScreen(Point screenPoint) const override;
    std::optional<Screen> screen() const override;

    // The title bar's close button (standardWindowButton(.closeButton)), in the global space; none
    // for a window that is not titled and closable.
    std::optional<Rect> closeButtonFrame() const override;

    // --- Window attributes ---
    int level() const override { return level_; }
    void setLevel(int level);
    uint64_t styleMask() const override { return styleMask_; }
    uint64_t collectionBehavior() const override { return collectionBehavior_; }
    void setCollectionBehavior(uint64_t behavior);
    double alpha() const override { return alpha_; }
    void setAlphaValue(double a);
    bool hasShadow() const override { return hasShadow_; }
    void setHasShadow(bool shadow);
    bool ignoresMouseEvents() const override { return ignoresMouseEvents_; }
    void setIgnoresMouseEvents(bool ignores);
    bool acceptsMouseMovedEvents() const override { return acceptsMouseMovedEvents_; }
    void setAcceptsMouseMovedEvents(bool accepts);
    bool isFloatingPanel() const override { return isFloatingPanel_; }
    void setFloatingPanel(bool floating);
    bool hidesOnDeactivate() const override { return hidesOnDeactivate_; }
    void setHidesOnDeactivate(bool hides);
    bool becomesKeyOnlyIfNeeded() const override { return becomesKeyOnlyIfNeeded_; }
    void setBecomesKeyOnlyIfNeeded(bool onlyIfNeeded);
    bool isOpaque() const override { return isOpaque_; }
    void setOpaque(bool opaque);
    bool isMovable() const override { return isMovable_; }
    void setMovable(bool movable);
    bool isMovableByWindowBackground() const override { return isMovableByWindowBackground_; }
    void setMovableByWindowBackground(bool movable);
    int animationBehavior() const override { return animationBehavior_; }
    void setAnimationBehavior(int behavior);
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color color);
    const std::string& title() const override { return title_; }
    void setTitle(std::string t);
    bool titleVisible() const override { return titleVisible_; }
    void setTitleVisible(bool visible);
    bool titlebarAppearsTransparent() const override { return titlebarAppearsTransparent_; }
    void setTitlebarAppearsTransparent(bool transparent);

    // --- Key and main ---
    bool canBecomeKey() const override;
    virtual bool canBecomeMain() const;
    bool isKeyWindow() const override { return isKey_; }
    void becomeKey() override;
    void resignKey() override;
    void makeKeyWindow() override;

    // --- Ordering ---
    void orderFront() override;
    void orderFrontRegardless();
    void makeKeyAndOrderFront();
    void orderOut() override;
    void orderBelow(uint32_t windowNumber);
    void close() override;
    bool isVisible() const override { return visible_; }
    bool isClosed() const override { return closed_; }
    // The occlusion state's visible flag (2) while on screen.
    uint32_t occlusionState() const { return visible_ ? 2u : 0u; }

    // --- Animations (NSAnimationContext with the window's animator) ---
    void animateFrame(Rect target, Animation animation, bool display = true);
    void animateAlpha(double target, Animation animation);
    const std::vector<AnimationRecord>& animations() const { return animations_; }
    bool isAnimating() const;

    // --- Content ---
    const std::shared_ptr<HostingView>& contentView() const { return content_; }
    virtual void setContentView(std::shared_ptr<HostingView> view);
    void invalidateCursorRects() {}
    void resetCursorRects();

    // --- Events, from the window server ---
    void sendEvent(const Event& event) override;
    void mouseEntered(const Event&) override {}
    void mouseExited(const Event&) override {}
    virtual void mouseMoved(const Event&) {}
    virtual void cursorUpdate(const Event&) {}
    // NSWindow.performKeyEquivalent: the application offers Command chords here before the key
    // window receives them; true when the window used the chord.
    bool performKeyEquivalent(const Event&) override { return false; }
    bool acceptsFirstMouse(const Event& event) const override;
    bool tryToPerform(const std::string& action, Pasteboard& pasteboard) override;
    void systemAppearanceDidChange(bool dark) override;
    void reduceTransparencyDidChange(bool reduce) override;

    // --- What the window server draws and hit-tests ---
    bool hasContentView() const override { return content_ != nullptr; }
    bool hitTest(Point location) const override;
    const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const override;
    const std::vector<CursorRect>& cursorRects() const override;
    void drawContent(std::ostream& svg, Point origin, double opacity, const std::string& idPrefix,
                     double pixelScale, Rect visible) const override;

  protected:
    // The frame change itself, without the subclass's rules about who may change it.
    void applyFrame(Rect frame);

  private:
    void dispatchToContent(const Event& event);
    void pushAppearance();
    // Tells the window server of a change, once the window is one of its windows.
    void didChange(WindowProperty property);
    template <class T>
    void change(T& field, T value, WindowProperty property);

    Windowing& windowing_;
    Runtime& runtime_;
    Rect frame_;
    uint64_t styleMask_;
    int level_ = windowlevel::kNormal;
    double alpha_ = 1;
    std::string title_;
    uint64_t collectionBehavior_ = 0;
    bool hasShadow_ = true;
    bool ignoresMouseEvents_ = false;
    bool acceptsMouseMovedEvents_ = false;
    bool isFloatingPanel_ = false;
    bool hidesOnDeactivate_ = true;
    bool becomesKeyOnlyIfNeeded_ = false;
    bool isOpaque_ = true;
    bool isMovable_ = true;
    bool isMovableByWindowBackground_ = false;
    int animationBehavior_ = 0;
    Color backgroundColor_ = Color::windowBackground();
    bool titleVisible_ = true;
    bool titlebarAppearsTransparent_ = false;
    uint32_t windowNumber_ = 0;
    bool visible_ = false;
    bool isKey_ = false;
    bool hasBeenKey_ = false;
    bool closed_ = false;
    std::shared_ptr<HostingView> content_;
    std::vector<AnimationRecord> animations_;
    WorkItemPtr frameAnimation_, alphaAnimation_;
};

}  // namespace qv
