/*
 * Simulates the screen-capture service: the access checks, listings of shareable displays and
 * windows, and screenshots drawn as flat pictures of the simulated windows and wallpaper. Every
 * listing and capture is logged and counted. Its answer then passes through deliver, which applies
 * the set fault: answer on a serial queue made on first use, answer twice, never answer, or hold
 * the answer until releaseHeldCaptures. A capture's window fault is looked up before the general
 * one. Rendering reads the world under its mutex and draws into pixel buffers taken from a pool,
 * which may hand back a buffer already holding the same drawing.
 */
#include "sim/SimScreenCapture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "sim/SimDesktop.h"

namespace qv {

namespace {

constexpr uint32_t kWindowBody = 0xF5F5F7;
constexpr uint32_t kTitleBar = 0xE3E3E6;
constexpr uint32_t kOverlay = 0x2C2C2E;
// Points high; a window picture's title band is scaled from this to the picture's height.
constexpr double kTitleBarHeight = 28;

// RGB to RGBA with full alpha in the low byte: 0x123456 becomes 0x123456FF.
uint32_t opaque(uint32_t rgb) {
    return (rgb << 8) | 0xFF;
}

// The three window buttons on a title band `rows` high, at `scale` pixels per point across.
void paintWindowButtons(Image& image, double scale, int rows) {
    static constexpr uint32_t kLights[] = {0xFF5F57, 0xFEBC2E, 0x28C840};
    // Six points at the given scale, but never more than the band allows. For a band 10 rows high
    // at scale 2, min(12, 4) gives 4. A radius below one pixel draws nothing.
    const double radius = std::min(6 * scale, rows / 2.5);
    if (radius < 1) return;
    const double cy = rows / 2.0;
    for (int i = 0; i < 3; ++i) {
        // Centres at 16, 36 and 56 points from the left edge, converted to pixels.
        const double cx = (16 + 20 * i) * scale;
        // The loops are clamped to the band's rows and the image's width.
        for (int y = std::max(0, int(cy - radius)); y < std::min(rows, int(cy + radius) + 1); ++y) {
            for (int x = std::max(0, int(cx - radius)); x < std::min(image.width, int(cx + radius) + 1);
                 ++x) {
                // A pixel is painted when its centre lies within the circle.
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                if (dx * dx + dy * dy <= radius * radius)
                    image.pixels[size_t(y) * size_t(image.width) + x] = opaque(kLights[i]);
            }
        }
    }
}

// The size of a screenshot asked at `width` x `height` points (0: the content's own): as asked,
// scaled down to the display's backing store when larger, keeping its proportions, as the capture
// service does. None when there is nothing to capture.
std::optional<std::pair<int, int>> screenshotSize(double width, double height, const SimDisplay& display) {
    // The negated tests also reject NaN. For example, 4000 x 1000 points asked of a 1440 x 900
    // display at factor 2 (2880 x 1800): scale = min(1, 0.72, 1.8) = 0.72, giving 2880 x 720.
    if (!(width >= 1) || !(height >= 1)) return std::nullopt;
    const double maxWidth = display.frame.width() * display.backingScaleFactor;
    const double maxHeight = display.frame.height() * display.backingScaleFactor;
    const double scale = std::min({1.0, maxWidth / width, maxHeight / height});
    // Rejects a display whose size is zero or not a number.
    if (!(scale > 0)) return std::nullopt;
    // Truncated, but never below one pixel.
    return std::pair{std::max(1, static_cast<int>(width * scale)), std::max(1, static_cast<int>(height * scale))};
}

}  // namespace

SimScreenCapture::SimScreenCapture(SimDesktop& sim) : sim_(sim) {}

std::shared_ptr<Queue> SimScreenCapture::queue() {
    std::lock_guard lock(mutex_);
    // Made on first use and reused, so answers go out one at a time in the order they were queued.
    if (!queue_) queue_ = sim_.runtime().makeSerialQueue("com.apple.screencapturekit", QoS::userInitiated);
    return queue_;
}

bool SimScreenCapture::preflightScreenCaptureAccess() {
    return sim_.screenRecordingGranted();
}

// Counts a prompt only while access is not granted; it never grants access itself.
bool SimScreenCapture::requestScreenCaptureAccess() {
    sim_.record("CGRequestScreenCaptureAccess");
    if (sim_.screenRecordingGranted()) return true;
    ++prompts_;
    return false;
}

void SimScreenCapture::getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                                           ShareableContentHandler completion) {
    sim_.record("SCShareableContent.get",
                Value::array({Value::boolean(excludeDesktopWindows), Value::boolean(onScreenWindowsOnly)}));
    CaptureFault fault;
    {
        std::lock_guard lock(mutex_);
        ++listings_;
        fault = listingFault_;
    }
    // Denied access wins: its error is given even when the listing is set to fail. Errors still
    // pass through deliver, so hold, answer twice and never answer apply to them as well.
    if (!sim_.screenRecordingGranted() || fault == CaptureFault::fail) {
        const char* error = sim_.screenRecordingGranted()
                                ? "The listing failed"
                                : "The user declined TCCs for application, window, display capture";
        deliver(fault, std::nullopt,
                [completion = std::move(completion), error] { completion(std::nullopt, error); });
        return;
    }
    SCShareableContent content;
    {
        std::lock_guard lock(sim_.worldMutex());
        const std::vector<Screen> screens = sim_.screens();
        for (const SimDisplay& d : sim_.displays()) {
            // With no screens, no displays or desktop pictures are listed; windows still are.
            if (screens.empty()) break;
            content.displays.push_back(
                {d.id, static_cast<int>(d.frame.width()), static_cast<int>(d.frame.height()), d.frame});
            if (!excludeDesktopWindows) {
                // Each display's desktop picture is listed as a window whose id is offset from the
                // display's and which always counts as on screen.
                content.windows.push_back(
                    {kDesktopWindowIDBase + d.id, 0, "Desktop Picture", d.frame, kDesktopWindowLevel, true});
            }
        }
        for (const SimWindow* w :
             onScreenWindowsOnly ? sim_.onScreenWindowsInListOrder() : sim_.windowsInListOrder()) {
            // The on-screen list needs no check; for the full list each window is asked.
            const bool onScreen = onScreenWindowsOnly || sim_.isOnScreen(*w);
            content.windows.push_back({w->id, w->ownerPID, w->title, w->frame, w->layer, onScreen});
        }
    }
    deliver(fault, std::nullopt, [completion = std::move(completion), content = std::move(content)] {
        completion(content, std::nullopt);
    });
}

void SimScreenCapture::captureImage(const SCContentFilter& filter, const SCStreamConfiguration& configuration,
                                    CaptureImageHandler completion) {
    sim_.record("SCScreenshotManager.captureImage",
                Value::array({Value::number(static_cast<int>(configuration.width)),
                              Value::number(static_cast<int>(configuration.height))}));
    std::optional<uint32_t> windowID;
    if (filter.window) windowID = filter.window->windowID;
    CaptureFault fault;
    {
        std::lock_guard lock(mutex_);
        // Every request is logged, with window 0 for a display capture, before any fault or access
        // check.
        captures_.push_back({windowID.value_or(0), configuration.width, configuration.height});
        auto own = windowID ? windowFaults_.find(*windowID) : windowFaults_.end();
        // A window's own fault overrides the general one.
        fault = own != windowFaults_.end() ? own->second : captureFault_;
    }
    std::string error;
    std::shared_ptr<const Image> image;
    // Denied access, then a failing fault, come before rendering. Rendering can still fail with
    // its own error.
    if (!sim_.screenRecordingGranted()) {
        error = "The user declined TCCs for application, window, display capture";
    } else if (fault == CaptureFault::fail) {
        error = "The capture failed";
    } else {
        image = render(filter, configuration, error);
    }
    deliver(fault, windowID, [completion = std::move(completion), image, error] {
        // Exactly one of image and error reaches the completion.
        completion(image, image ? std::nullopt : std::optional<std::string>(error));
    });
}

void SimScreenCapture::deliver(CaptureFault fault, std::optional<uint32_t> windowID,
                               std::function<void()> answer) {
    switch (fault) {
        case CaptureFault::neverAnswer:
            // The answer is dropped, so the completion never runs.
            return;
        case CaptureFault::hold: {
            std::lock_guard lock(mutex_);
            // Kept with its window for releaseHeldCaptures.
            held_.push_back({windowID, std::move(answer)});
            return;
        }
        case CaptureFault::answerTwice:
            // The same completion is queued twice and runs twice, in order.
            queue()->async(answer);
            queue()->async(std::move(answer));
            return;
        case CaptureFault::none:
        case CaptureFault::fail:
            queue()->async(std::move(answer));
            return;
    }
}

void SimScreenCapture::setCaptureFault(CaptureFault fault) {
    std::lock_guard lock(mutex_);
    captureFault_ = fault;
}

void SimScreenCapture::setWindowCaptureFault(uint32_t windowID, CaptureFault fault) {
    std::lock_guard lock(mutex_);
    // Setting none removes the window's own fault, so the window falls back to the general one.
    if (fault == CaptureFault::none) {
        windowFaults_.erase(windowID);
    } else {
        windowFaults_[windowID] = fault;
    }
}

void SimScreenCapture::setListingFault(CaptureFault fault) {
    std::lock_guard lock(mutex_);
    listingFault_ = fault;
}

// With no window given, every held answer is released. With one, only the answers held for that
// window are released; listing answers, held without a window, then stay held. Both groups keep
// the order they were held in, so answers go out as they came.
void SimScreenCapture::releaseHeldCaptures(std::optional<uint32_t> windowID) {
    std::vector<Held> released;
    {
        std::lock_guard lock(mutex_);
        auto kept = std::stable_partition(held_.begin(), held_.end(),
                                          [&](const Held& h) { return windowID && h.windowID != windowID; });
        std::move(kept, held_.end(), std::back_inserter(released));
        held_.erase(kept, held_.end());
    }
    for (Held& h : released) queue()->async(std::move(h.answer));
}

size_t SimScreenCapture::heldCaptureCount() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

size_t SimScreenCapture::captureCount() const {
    std::lock_guard lock(mutex_);
    return captures_.size();
}

size_t SimScreenCapture::listingCount() const {
    std::lock_guard lock(mutex_);
    return listings_;
}

std::vector<WorldCapture> SimScreenCapture::captures() const {
    std::lock_guard lock(mutex_);
    return captures_;
}

// Takes count pixels from the pool. When the pool reports that they already hold this drawing,
// they are used as they are; otherwise they are filled with rgba. drawn tells the caller whether
// painting is still needed.
std::shared_ptr<Image> SimScreenCapture::newImage(int width, int height, uint32_t rgba,
                                                  const PixelPool::Drawing& drawing, bool& drawn) const {
    const size_t count = size_t(width) * size_t(height);
    PixelPool::Taken taken = pixelPool_->take(count, drawing);
    drawn = taken.drawn;
    if (!drawn) taken.pixels.assign(count, rgba);
    auto* image = new Image{width, height, std::move(taken.pixels), {}};
    // The picture's memory goes back to the pool when its last holder lets go, wherever that is.
    return std::shared_ptr<Image>(image, [pool = std::weak_ptr<PixelPool>(pixelPool_), drawing](Image* gone) {
        // If the pool is gone, the pixels are simply freed with the image.
        if (auto p = pool.lock()) p->give(std::move(gone->pixels), drawing);
        delete gone;
    });
}

std::shared_ptr<const Image> SimScreenCapture::render(const SCContentFilter& filter,
                                                      const SCStreamConfiguration& config,
                                                      std::string& error) const {
    // Held through the whole render, so the windows, displays and wallpaper read stay consistent
    // with each other.
    std::lock_guard lock(sim_.worldMutex());
    if (filter.window) {
        const SimWindow* w = sim_.window(filter.window->windowID);
        if (!w) {
            error = "The window is gone";
            return nullptr;
        }
        // A window is captured at most at the size of the display that shows most of it.
        const SimDisplay* shownOn = sim_.displayContaining(w->frame);
        // A 0 in the configuration means the window's own size in points.
        const auto size = shownOn ? screenshotSize(config.width > 0 ? config.width : w->frame.width(),
                                                   config.height > 0 ? config.height : w->frame.height(),
                                                   *shownOn)
                                  : std::nullopt;
        if (!size) {
            error = "Nothing to capture";
            return nullptr;
        }
        const auto [width, height] = *size;
        // Windows with a nonzero layer get no title band. For the rest, the band scales with the
        // picture's height: a 600-point window captured 300 pixels high gets ceil(28 x 300 / 600)
        // = 14 rows.
        const int titleRows =
            w->layer ? 0
                     : std::min(height, static_cast<int>(std::ceil(kTitleBarHeight * height /
                                                                   std::max(1.0, w->frame.height()))));
        // Pixels per point across, used to place the buttons.
        const double scale = width / std::max(1.0, w->frame.width());
        // Everything the picture depends on: pictures alike are drawn alike.
        const PixelPool::Drawing drawing = {
            (uint64_t(uint32_t(width)) << 32) | uint32_t(height),
            (uint64_t(uint32_t(titleRows)) << 2) | (w->layer ? 2u : 0u) | 1u,
            std::bit_cast<uint64_t>(scale),
        };
        bool drawn = false;
        auto image = newImage(width, height, opaque(w->layer ? kOverlay : kWindowBody), drawing, drawn);
        // The reused buffer already holds this exact picture.
        if (drawn) return image;
        for (int y = 0; y < titleRows; ++y) {
            std::fill_n(image->pixels.begin() + static_cast<ptrdiff_t>(y) * width, width, opaque(kTitleBar));
        }
        if (titleRows > 0) paintWindowButtons(*image, scale, titleRows);
        return image;
    }
    if (!filter.display) {
        error = "No content";
        return nullptr;
    }
    const SimDisplay* d = sim_.display(filter.display->displayID);
    if (!d) {
        error = "The display is gone";
        return nullptr;
    }
    // An empty source rectangle means the whole display, in display-local points.
    Rect source = config.sourceRect.size.width > 0 && config.sourceRect.size.height > 0
                      ? config.sourceRect
                      : Rect{0, 0, d->frame.width(), d->frame.height()};
    const auto size = screenshotSize(config.width > 0 ? config.width : source.width(),
                                     config.height > 0 ? config.height : source.height(), *d);
    if (!size) {
        error = "Nothing to capture";
        return nullptr;
    }
    const auto [width, height] = *size;
    auto excluded = [&](uint32_t id) {
        return std::any_of(filter.excludedWindows.begin(), filter.excludedWindows.end(),
                           [id](const SCWindow& w) { return w.windowID == id; });
    };
    // The wallpaper is left out when its desktop-picture window is excluded.
    const bool showWallpaper = !excluded(kDesktopWindowIDBase + d->id);
    const SimWallpaper wallpaper = sim_.wallpaper(d->id);
    std::vector<const SimWindow*> shown;  // front first
    for (const SimWindow* w : sim_.onScreenWindowsInListOrder()) {
        // Only windows that are on screen and overlap this display, front first, so the first
        // window containing a point paints that point.
        if (!excluded(w->id) && w->frame.intersects(d->frame)) shown.push_back(w);
    }
    bool drawn = false;
    auto image = newImage(width, height, 0x000000FF, {}, drawn);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Samples each pixel's centre within the source. For a 1440-point-wide source drawn
            // 2880 pixels wide, pixel 0 maps to x 0.25.
            const Point local{source.minX() + (x + 0.5) * source.width() / width,
                              source.minY() + (y + 0.5) * source.height() / height};
            const Point global{d->frame.minX() + local.x, d->frame.minY() + local.y};
            uint32_t rgb = 0;
            bool painted = false;
            for (const SimWindow* w : shown) {
                if (!w->frame.contains(global)) continue;
                // A window's title band is the part within 28 points of its frame's minY.
                rgb = w->layer                                       ? kOverlay
                      : global.y < w->frame.minY() + kTitleBarHeight ? kTitleBar
                                                                     : kWindowBody;
                painted = true;
                break;
            }
            if (!painted && showWallpaper)
                rgb = wallpaper.colourAt(local.x / d->frame.width(), local.y / d->frame.height());
            // A pixel covered by no window, with the wallpaper excluded, keeps what newImage left
            // in it.
            if (painted || showWallpaper) image->pixels[static_cast<size_t>(y) * width + x] = opaque(rgb);
        }
    }
    return image;
}

}  // namespace qv
