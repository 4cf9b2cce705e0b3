/*
 * Captures window pictures through the platform's screen capture and caches them, one cache for
 * the pop-ups and one for the switcher. Every capture first needs a shareable-content listing. The
 * listing is requested at most once at a time, reused for kContentTTL, and callers that arrive
 * meanwhile wait on it. Pop-up pictures count as fresh for kCacheTTL and serve as fallbacks after
 * that. Each cache is held to a bound by evicting the oldest entry, and windows of the shown group
 * are exempt from that bound. Switcher captures run at most kSwitcherCaptureLimit at once, with a
 * first-come queue of waiters. Platform answers are bounded by kRequestTimeout. stateLock_ guards
 * the shared state, and handlers passed to thumbnail and captureSwitcherThumbnail are called on
 * the main queue.
 */
#include "previews/ThumbnailService.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace qv {

namespace {

std::mutex& sharedMutex() {
    // Function-local statics are initialised once, on first use, without a race.
    static std::mutex m;
    return m;
}
std::shared_ptr<ThumbnailService>& sharedInstance() {
    static std::shared_ptr<ThumbnailService> instance;
    return instance;
}

// A platform answer that counts once: the first of the answer itself (however often the platform
// gives it) and the deadline, after which the request counts as failed with `fallback`.
template <class T>
std::function<void(T)> answerOnceWithin(Queue& queue, Seconds deadline, T fallback,
                                        std::function<void(T)> done) {
    struct Shared {
        std::mutex lock;
        std::function<void(T)> done;
        // Held weakly: a strong pointer would form a cycle, since the timer's closure holds this
        // struct.
        std::weak_ptr<WorkItem> timer;  // the queue holds it, and it holds this
        // The one answer that counts, taken out under the lock; the timer goes with it.
        std::function<void(T)> take() {
            std::lock_guard guard(lock);
            // Once an answer is taken, the timer is cancelled so it cannot also fire.
            if (auto t = timer.lock()) t->cancel();
            return std::exchange(done, nullptr);
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->done = std::move(done);
    auto timer = queue.asyncAfter(deadline, [shared, fallback] {
        // With no answer by the deadline, the caller gets fallback.
        if (auto done = shared->take()) done(fallback);
    });
    {
        std::lock_guard guard(shared->lock);
        // Set under the lock. An answer arriving before this finds no timer to cancel; the timer
        // then fires, finds done empty, and does nothing.
        shared->timer = timer;
    }
    // The returned function may be called any number of times; only the first call, or the
    // deadline, reaches done.
    return [shared](T value) {
        if (auto done = shared->take()) done(std::move(value));
    };
}

}  // namespace

std::shared_ptr<ThumbnailService> ThumbnailService::create(Runtime& runtime, ScreenCapture& capture) {
    // Services are made only as shared_ptrs, since weak_from_this is used throughout.
    return std::make_shared<ThumbnailService>(Token{}, runtime, capture);
}

ThumbnailService::ThumbnailService(Token, Runtime& runtime, ScreenCapture& capture)
    : runtime_(runtime),
      capture_(capture),
      queue_(runtime.makeSerialQueue(kQueueLabel, QoS::userInitiated)) {}

std::shared_ptr<ThumbnailService> ThumbnailService::shared() {
    std::lock_guard lock(sharedMutex());
    return sharedInstance();
}

void ThumbnailService::setShared(std::shared_ptr<ThumbnailService> service) {
    std::shared_ptr<ThumbnailService> previous;
    {
        std::lock_guard lock(sharedMutex());
        // The old service is released after the lock is dropped, so its destructor never runs
        // under sharedMutex.
        previous = std::exchange(sharedInstance(), std::move(service));
    }
}

// --- Caches ---

void ThumbnailService::evictOldest(Cache& cache, size_t keep, const std::unordered_set<uint32_t>& exempt) {
    // An entry counts toward the bound unless its window is exempt.
    auto counts = [&](uint32_t id) { return exempt.empty() || !exempt.contains(id); };
    auto counted = exempt.empty() ? cache.size()
                                  : static_cast<size_t>(std::count_if(cache.begin(), cache.end(), [&](const auto& entry) {
                                        return counts(entry.first);
                                    }));
    // Each pass removes the counted entry with the earliest capture time, ties going to the lower
    // store order. With keep 2 and three counted entries, one is removed.
    for (; counted > keep; --counted) {
        auto oldest = cache.end();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (!counts(it->first)) continue;
            if (oldest == cache.end() || it->second.capturedAt < oldest->second.capturedAt ||
                (it->second.capturedAt == oldest->second.capturedAt && it->second.order < oldest->second.order)) {
                oldest = it;
            }
        }
        cache.erase(oldest);
    }
}

void ThumbnailService::store(Cache& cache, size_t capacity, uint32_t windowID,
                             std::shared_ptr<const Image> image, const std::unordered_set<uint32_t>& exempt) {
    // Only a new window makes room: replacing a picture must not cost another window its own. A
    // window of the shown group takes no room from the others.
    if (!cache.count(windowID) && !exempt.contains(windowID)) evictOldest(cache, capacity - 1, exempt);
    // storeOrder_ separates entries stored at the same time, so ties are broken by storing order.
    cache[windowID] = CachedThumbnail{std::move(image), runtime_.now(), ++storeOrder_};
}

std::shared_ptr<const Image> ThumbnailService::freshImage(uint32_t windowID) const {
    auto it = cache_.find(windowID);
    // A picture is fresh while its age is under kCacheTTL.
    if (it == cache_.end() || runtime_.now() - it->second.capturedAt >= kCacheTTL) return nullptr;
    return it->second.image;
}

std::shared_ptr<const Image> ThumbnailService::staleImage(uint32_t windowID) const {
    auto it = cache_.find(windowID);
    // Returns the cached picture of any age.
    return it == cache_.end() ? nullptr : it->second.image;
}

std::shared_ptr<const Image> ThumbnailService::cachedThumbnail(uint32_t windowID) const {
    std::lock_guard lock(stateLock_);
    return staleImage(windowID);
}

std::shared_ptr<const Image> ThumbnailService::cachedSwitcherThumbnail(uint32_t windowID) const {
    std::lock_guard lock(stateLock_);
    auto it = switcherCache_.find(windowID);
    // A switcher picture is preferred; otherwise the pop-up picture is used, however old.
    if (it != switcherCache_.end()) return it->second.image;
    return staleImage(windowID);
}

bool ThumbnailService::isSwitcherThumbnailFresh(uint32_t windowID, Seconds maxAge) const {
    std::lock_guard lock(stateLock_);
    auto it = switcherCache_.find(windowID);
    // The window has a switcher picture younger than maxAge.
    return it != switcherCache_.end() && runtime_.now() - it->second.capturedAt < maxAge;
}

// --- The pop-up's pictures ---

void ThumbnailService::thumbnail(uint32_t windowID, ImageHandler completion, CancellationTokenPtr token) {
    std::weak_ptr<ThumbnailService> weak = weak_from_this();
    loadThumbnail(windowID, std::move(token), [weak, completion = std::move(completion)](auto image) {
        // The answer goes to the main queue; if the service is gone, completion is never called.
        if (auto self = weak.lock()) self->deliver(completion, std::move(image));
    });
}

void ThumbnailService::loadThumbnail(uint32_t windowID, CancellationTokenPtr token, ImageHandler done) {
    std::shared_ptr<const Image> fresh;
    {
        std::lock_guard lock(stateLock_);
        // Only the freshness check holds the lock; the capture runs outside it.
        fresh = freshImage(windowID);
    }
    if (fresh) {
        done(std::move(fresh));
        return;
    }
    captureWindow(windowID, std::nullopt,
                  [weak = weak_from_this(), windowID, token, done = std::move(done)](auto image) {
                      auto self = weak.lock();
                      if (!self) return;
                      std::shared_ptr<const Image> result;
                      {
                          std::lock_guard lock(self->stateLock_);
                          // A failed or cancelled capture stores nothing and hands back the stale
                          // picture, which may be null.
                          if (image && !isCancelled(token)) {
                              // The shown group is exempt, so its pictures never push out others.
                              self->store(self->cache_, kMaxCacheSize, windowID, image, self->shownGroupSet_);
                              result = std::move(image);
                          } else {
                              result = self->staleImage(windowID);
                          }
                      }
                      done(std::move(result));
                  });
}

void ThumbnailService::prefetch(const std::vector<uint32_t>& windowIDs) {
    std::vector<uint32_t> missing;
    {
        std::lock_guard lock(stateLock_);
        std::set<uint32_t> seen;
        for (uint32_t id : windowIDs) {
            // More windows than the cache keeps would push out the first pictures as the last come
            // in, only to be taken again at the next hover: the first of the list are warmed.
            if (seen.size() == kMaxCacheSize) break;
            // Repeated IDs are skipped. The limit counts distinct IDs, fresh ones included.
            if (seen.insert(id).second && !freshImage(id)) missing.push_back(id);
        }
    }
    if (missing.empty()) return;
    queue_->async([weak = weak_from_this(), missing = std::move(missing)] {
        auto self = weak.lock();
        if (!self) return;
        // The listing first, so that every capture below finds it fresh.
        self->fetchShareableContent([weak, missing](ContentPtr) {
            for (uint32_t id : missing) {
                // A null token and an empty handler: each capture only fills the cache. The weak
                // pointer is checked per window.
                if (auto service = weak.lock()) service->loadThumbnail(id, nullptr, [](auto) {});
            }
        });
    });
}

void ThumbnailService::keepShownGroup(std::vector<uint32_t> windowIDs) {
    std::lock_guard lock(stateLock_);
    shownGroupSet_ = std::unordered_set<uint32_t>(windowIDs.begin(), windowIDs.end());
    shownGroup_ = std::move(windowIDs);
    // The group shown before counts again: the others are back within the bound at once.
    evictOldest(cache_, kMaxCacheSize, shownGroupSet_);
}

// --- The switcher's pictures ---

void ThumbnailService::captureSwitcherThumbnail(uint32_t windowID, CancellationTokenPtr token,
                                                ImageHandler completion) {
    acquireSwitcherSlot([weak = weak_from_this(), windowID, token, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) return;
        // Cancelled while waiting: the slot passes on at once and the caller gets null.
        if (isCancelled(token)) {
            self->releaseSwitcherSlot();
            self->deliver(completion, nullptr);
            return;
        }
        self->captureWindow(windowID, kSwitcherMaxPixelDimension, [weak, windowID, completion](auto image) {
            auto self = weak.lock();
            if (!self) return;
            // The slot is released once, when the capture answers or times out.
            self->releaseSwitcherSlot();
            if (image) {
                // Kept even for a caller that stopped waiting: the next opening wants it.
                std::lock_guard lock(self->stateLock_);
                self->store(self->switcherCache_, kMaxSwitcherCacheSize, windowID, image);
            }
            self->deliver(completion, std::move(image));
        });
    });
}

void ThumbnailService::acquireSwitcherSlot(std::function<void()> granted) {
    {
        std::lock_guard lock(stateLock_);
        if (runningSwitcherCaptures_ >= kSwitcherCaptureLimit) {
            // Waiters queue in arrival order.
            switcherWaiters_.push_back(std::move(granted));
            return;
        }
        ++runningSwitcherCaptures_;
    }
    // The granted work runs on the service's queue, not on the caller's.
    queue_->async(std::move(granted));
}

void ThumbnailService::releaseSwitcherSlot() {
    std::function<void()> next;
    {
        std::lock_guard lock(stateLock_);
        if (switcherWaiters_.empty()) {
            // The count drops only when nobody waits; otherwise the slot passes on unchanged.
            --runningSwitcherCaptures_;
            return;
        }
        // The slot passes to the oldest waiter before any newcomer can take it.
        next = std::move(switcherWaiters_.front());
        switcherWaiters_.pop_front();
    }
    queue_->async(std::move(next));
}

// --- The platform ---

ThumbnailService::Listing::Listing(SCShareableContent listed) : content(std::move(listed)) {
    // Looked up once per capture: the first of a window's entries is the one captured.
    firstIndexByID.reserve(content.windows.size());
    for (size_t i = 0; i < content.windows.size(); ++i)
        firstIndexByID.emplace(content.windows[i].windowID, i);
}

const SCWindow* ThumbnailService::Listing::window(uint32_t windowID) const {
    auto it = firstIndexByID.find(windowID);
    return it == firstIndexByID.end() ? nullptr : &content.windows[it->second];
}

void ThumbnailService::fetchShareableContent(ContentHandler done) {
    uint64_t request = 0;
    ContentPtr fresh;
    {
        std::lock_guard lock(stateLock_);
        // A listing younger than kContentTTL is reused without asking the platform.
        if (cachedContent_ && runtime_.now() - cachedContentTimestamp_ < kContentTTL) {
            fresh = cachedContent_;
        } else {
            contentWaiters_.push_back(std::move(done));
            // Only the first waiter starts a request. IDs only increase, so a nonzero
            // contentRequest_ marks one in flight.
            if (contentRequest_ == 0) request = contentRequest_ = ++lastContentRequest_;
        }
    }
    if (fresh) {
        // `done` was kept for later only when there was no fresh content.
        done(std::move(fresh));  // NOLINT(bugprone-use-after-move)
        return;
    }
    if (request == 0) return;  // joined the request in flight
    auto answer = answerOnceWithin<ContentPtr>(
        *queue_, kRequestTimeout, nullptr, [weak = weak_from_this(), request](ContentPtr content) {
            if (auto self = weak.lock()) self->finishContentRequest(request, std::move(content));
        });
    capture_.getShareableContent(false, false, [answer](auto content, auto) {
        // A missing listing becomes a null ContentPtr.
        answer(content ? std::make_shared<const Listing>(std::move(*content)) : nullptr);
    });
}

void ThumbnailService::finishContentRequest(uint64_t request, ContentPtr content) {
    std::vector<ContentHandler> waiters;
    {
        std::lock_guard lock(stateLock_);
        // The finish of a request no longer in flight is dropped.
        if (contentRequest_ != request) return;
        // A failed listing is not cached, but its waiters still get null, and the next call starts
        // a new request.
        if (content) {
            cachedContent_ = content;
            cachedContentTimestamp_ = runtime_.now();
        }
        contentRequest_ = 0;
        waiters.swap(contentWaiters_);
    }
    // Waiters run outside the lock, so they may call back into the service.
    for (auto& waiter : waiters) waiter(content);
}

void ThumbnailService::captureWindow(uint32_t windowID, std::optional<double> maxPixelDimension,
                                     ImageHandler done) {
    fetchShareableContent(
        [weak = weak_from_this(), windowID, maxPixelDimension, done = std::move(done)](ContentPtr content) {
            auto self = weak.lock();
            if (!self || !content) {
                done(nullptr);
                return;
            }
            const SCWindow* window = content->window(windowID);
            if (!window) {
                done(nullptr);
                return;
            }
            const Rect& frame = window->frame;
            double scale = 1.0;
            const double longer = std::max(frame.width(), frame.height());
            // For example, a 2000 by 1000 frame with a bound of 500 scales by 0.25, to 500 by 250.
            // Without a bound, the window's own size is asked for.
            if (maxPixelDimension && longer > *maxPixelDimension) scale = *maxPixelDimension / longer;
            // However large the window, the size asked for is a number of pixels the platform can
            // hold; the platform itself scales a capture down to what a display can show.
            auto pixels = [](double points) {
                // Truncates, then clamps to between 1 and the largest int, so a tiny or huge frame
                // still gives a valid size.
                return static_cast<int>(std::clamp(std::trunc(points), 1.0, double(std::numeric_limits<int>::max())));
            };
            SCStreamConfiguration config;
            config.width = pixels(frame.width() * scale);
            config.height = pixels(frame.height() * scale);
            config.scalesToFit = true;
            config.showsCursor = false;
            config.captureResolution = SCCaptureResolution::nominal;
            auto answer =
                answerOnceWithin<std::shared_ptr<const Image>>(*self->queue_, kRequestTimeout, nullptr, done);
            self->capture_.captureImage(SCContentFilter::desktopIndependentWindow(*window), config,
                                        [answer](auto image, auto) { answer(std::move(image)); });
        });
}

void ThumbnailService::deliver(const ImageHandler& completion, std::shared_ptr<const Image> image) {
    if (!completion) return;
    // A missing completion is skipped; otherwise it runs later on the main queue.
    runtime_.mainQueue()->async([completion, image = std::move(image)] { completion(image); });
}

// --- Inspection ---

size_t ThumbnailService::cacheCount() const {
    // Each inspection takes the lock, so it returns a consistent value that may change right
    // after.
    std::lock_guard lock(stateLock_);
    return cache_.size();
}

std::vector<uint32_t> ThumbnailService::shownGroup() const {
    std::lock_guard lock(stateLock_);
    return shownGroup_;
}

size_t ThumbnailService::switcherCacheCount() const {
    std::lock_guard lock(stateLock_);
    return switcherCache_.size();
}

int ThumbnailService::runningSwitcherCaptures() const {
    std::lock_guard lock(stateLock_);
    return runningSwitcherCaptures_;
}

size_t ThumbnailService::waitingSwitcherCaptures() const {
    std::lock_guard lock(stateLock_);
    return switcherWaiters_.size();
}

bool ThumbnailService::isListingRequested() const {
    std::lock_guard lock(stateLock_);
    // Nonzero while a listing request is in flight.
    return contentRequest_ != 0;
}

}  // namespace qv
