/*
 * Draws the window switcher: a header and a scrolling grid of window cards read from a shared
 * model, inside a floating panel that is set never to take keyboard focus. The view follows the
 * model; a selection change scrolls the selected row toward the grid's centre, and a new
 * presentation scrolls once, on a later main-queue turn, after its grid is built. Each body pass
 * builds only the rows within the scroll band and caches cards by entry index. It reports the rows
 * whose pictures show through the model's callback on a later main-queue turn. Hover and click on
 * a card reach the model's callbacks by index.
 */
#include "switcher/WindowSwitcherPanel.h"

#include <algorithm>
#include <cmath>

#include "previews/ThumbnailPopupShell.h"

namespace qv {

namespace {

// Size of the picture box inside a card; card() frames thumbnails and placeholders to exactly
// this.
constexpr double kCardInnerWidth = 196;
constexpr double kPictureHeight = 144;
// Must stay in step with card(): padding(8), the 16-point title row and the stack spacing of 6 put
// the picture 30 points below the card's top. rowsWithPicturesInSight tests this band rather than
// the whole card.
constexpr double kPictureTop = 8 + 16 + 6;  // padding, title row, spacing
constexpr double kCornerRadius = 8;
// The platform's icon for the application-bundle content type.
constexpr const char* kApplicationBundleType = "com.apple.application-bundle";

// Falls back from the window's application icon to the generic application icon, then to a system
// symbol when both are null.
Node iconNode(const std::shared_ptr<const Image>& icon, const std::shared_ptr<const Image>& generic) {
    const std::shared_ptr<const Image>& shown = icon ? icon : generic;
    if (shown) return IconImage(shown)->resizableImage();
    return SymbolImage("app");
}

}  // namespace

SwitcherHeader SwitcherHeader::of(const WindowSwitcherModel& model) {
    SwitcherHeader header;
    // With no selected entry the icon stays null and the title empty; body() then shows the
    // generic icon.
    if (auto entry = model.selectedEntry()) {
        header.icon = entry->icon;
        header.title = entry->appName;
    }
    const size_t count = model.entries->size();
    // A single window shows no position. The selected index is shown one-based: index 2 of 5
    // entries gives "3 of 5".
    if (count >= 2)
        header.subtitle = std::to_string(*model.selectedIndex + 1) + " of " + std::to_string(count);
    return header;
}

WindowSwitcherView::WindowSwitcherView(std::shared_ptr<WindowSwitcherModel> model,
                                       std::shared_ptr<Queue> mainQueue,
                                       std::shared_ptr<const Image> genericAppIcon,
                                       std::weak_ptr<const Panel> panel)
    : model_(std::move(model)),
      mainQueue_(std::move(mainQueue)),
      genericAppIcon_(std::move(genericAppIcon)),
      panel_(std::move(panel)) {
    observe(model_->entries);
    observe(model_->selectedIndex);
    observe(model_->thumbnails);
    observe(model_->layout);
    observe(model_->barSize);
    // New entries make every cached card stale, since an index may now name another window. The
    // last report is dropped too, so the next grid pass reports again even if the numbers match.
    subscriptions_.push_back(model_->entries.subscribeToChanges([this](const auto&) {
        cards_.clear();
        reportedRows_.reset();
    }));
    // Only changes scroll: the first showing stays where the grid starts.
    subscriptions_.push_back(model_->selectedIndex.subscribeToChanges(
        [this](const int& index) { scrollToRow(index, Animation::easeOut(kSelectionScrollDuration)); }));
    subscriptions_.push_back(model_->presentationID.subscribeToChanges([this](const int&) {
        // The rows the grid stands at until then are another presentation's: none is reported.
        presentationScrollPending_ = true;
        reportedRows_.reset();
        // After the grid of the new presentation is built, with the selection as it is then.
        mainQueue_->async([this, alive = std::weak_ptr<bool>(alive_)] {
            // alive_ is owned only by the view, so this lock fails once the view is gone and the
            // block returns before using this.
            if (!alive.lock()) return;
            presentationScrollPending_ = false;
            // No animation: the grid jumps straight to the selected row. It then reports the rows
            // now in sight, which reportRowsInSight held back while the flag was set.
            scrollToRow(*model_->selectedIndex, std::nullopt);
            reportRowsInSight();
        });
    }));
}

// Rounds the index down to its row's first index, so every card of a row gives the same id: index
// 7 with 3 columns gives "row-6". Columns below 1 count as 1.
std::string WindowSwitcherView::rowID(int index, int columns) {
    const int c = std::max(1, columns);
    return "row-" + std::to_string((index / c) * c);
}

namespace {

// Distance from one row's top to the next row's top.
constexpr double kRowPitch = SwitcherMetrics::kCardHeight + WindowSwitcherView::kRowSpacing;

// Ceiling division, with a negative count taken as zero: 7 entries in 3 columns make 3 rows, and 0
// entries make 0.
int rowCount(int count, const SwitcherLayout& layout) {
    const int c = std::max(1, layout.columns);
    return (std::max(count, 0) + c - 1) / c;
}

// The grid's scroll offsets run from 0 to this.
double maxScrollOffset(int count, const SwitcherLayout& layout) {
    // Content height is both paddings, every card row and the gaps between rows. A grid at least
    // that tall cannot scroll, so the limit is 0.
    const int rows = rowCount(count, layout);
    const double content = 2 * SwitcherMetrics::kPadding + rows * SwitcherMetrics::kCardHeight +
                           std::max(rows - 1, 0) * WindowSwitcherView::kRowSpacing;
    return std::max(0.0, content - layout.gridHeight);
}

// The rows in which the part of a card from `from` to `to` points below its top reaches into the
// visible band at a scroll offset.
std::pair<int, int> rowsShowing(double offset, int count, const SwitcherLayout& layout, double from, double to) {
    // Positions are measured from the first row's top, hence the padding is subtracted from the
    // clamped offset. Row r's part spans r*pitch+from to r*pitch+to and shows when it ends below
    // top and starts above bottom. first is the smallest such r and last is one past the largest,
    // both clamped to [0, rows], with last never before first.
    const int rows = rowCount(count, layout);
    const double top = std::clamp(offset, 0.0, maxScrollOffset(count, layout)) - SwitcherMetrics::kPadding;
    const double bottom = top + layout.gridHeight;
    const int first = std::clamp(static_cast<int>(std::floor((top - to) / kRowPitch)) + 1, 0, rows);
    const int last = std::clamp(static_cast<int>(std::ceil((bottom - from) / kRowPitch)), first, rows);
    return {first, last};
}

}  // namespace

// Puts the row's vertical centre at the grid's centre. Clamping keeps the offset in the scrollable
// range, so rows near either end sit against that edge instead.
double WindowSwitcherView::rowCentringOffset(int index, int count, const SwitcherLayout& layout) {
    const int c = std::max(1, layout.columns);
    const double rowTop = SwitcherMetrics::kPadding + (index / c) * kRowPitch;
    const double centred = rowTop + SwitcherMetrics::kCardHeight / 2 - layout.gridHeight / 2;
    return std::clamp(centred, 0.0, maxScrollOffset(count, layout));
}

std::pair<int, int> WindowSwitcherView::visibleRows(double offset, int count, const SwitcherLayout& layout) {
    return rowsShowing(offset, count, layout, 0, SwitcherMetrics::kCardHeight);
}

std::pair<int, int> WindowSwitcherView::rowsWithPicturesInSight(double offset, int count,
                                                                const SwitcherLayout& layout) {
    return rowsShowing(offset, count, layout, kPictureTop, kPictureTop + kPictureHeight);
}

double WindowSwitcherView::builtOffset() const {
    // A requested offset is a scroll asked for but not yet applied; building at it makes the rows
    // that scroll will show exist before it runs.
    return scroller_->requestedOffset().value_or(scroller_->offset().y);
}

void WindowSwitcherView::reportRowsInSight() {
    // While a new presentation's scroll is pending, the built offset belongs to the old one, so
    // nothing is reported.
    if (presentationScrollPending_) return;
    const auto rows =
        rowsWithPicturesInSight(builtOffset(), static_cast<int>(model_->entries->size()), *model_->layout);
    // Only a change is reported; the same pair twice gives one report.
    if (reportedRows_ == rows) return;
    reportedRows_ = rows;
    // Outside the layout pass: what the report sets off changes the model.
    mainQueue_->async([model = std::weak_ptr<WindowSwitcherModel>(model_), rows] {
        auto m = model.lock();
        if (m && m->onRowsInSight) m->onRowsInSight(rows.first, rows.second);
    });
}

void WindowSwitcherView::scrollToRow(int index, std::optional<Animation> animation) {
    // A grid that does not scroll has nothing to move.
    if (!model_->layout->scrolls) return;
    const int count = static_cast<int>(model_->entries->size());
    if (index < 0 || index >= count) return;
    // A row already where it would go needs no redraw of the whole grid; an earlier request not
    // yet carried out is dropped with it.
    const double target = rowCentringOffset(index, count, *model_->layout);
    if (std::abs(scroller_->offset().y - target) < 1e-6) {
        scroller_->takeRequest();
        return;
    }
    // By offset: the grid builds only the rows in sight, so the row may not be built yet.
    scroller_->scrollToOffset(target, animation);
    // Redraws so that grid() builds at the requested offset, which builtOffset now returns.
    setNeedsUpdate();
}

Node WindowSwitcherView::card(int index) const {
    // The caller keeps index within entries; it is not checked here.
    const SwitcherEntry& entry = (*model_->entries)[static_cast<size_t>(index)];
    const bool isSelected = index == *model_->selectedIndex;
    std::shared_ptr<const Image> picture;
    // No thumbnail for the window id means the icon placeholder below.
    if (auto it = model_->thumbnails->find(entry.id); it != model_->thumbnails->end()) picture = it->second;

    // An untitled window shows its application name instead.
    std::vector<Node> titleRow = {
        iconNode(entry.icon, genericAppIcon_)->frame(14, 14),
        Text(entry.title.empty() ? entry.appName : entry.title,
             {.font = Font::system(10, FontWeight::medium), .color = Color::primary(), .lineLimit = 1}),
        Spacer(0),
    };
    // Minimized windows get a badge with a tooltip, and below, a dimmed picture.
    if (entry.isMinimized) {
        titleRow.push_back(
            SymbolImage("minus.circle", Font::system(9, FontWeight::semibold), Color::secondary())
                ->help("Minimized"));
    }

    Node pictureArea;
    if (picture) {
        pictureArea = BitmapImage(picture)
                          ->resizableImage()
                          ->aspectRatio(ContentMode::fit)
                          ->frame(kCardInnerWidth, kPictureHeight)
                          ->opacity(entry.isMinimized ? kMinimizedPictureOpacity : 1.0);
    } else {
        // The placeholder is a 44-point icon inside the same box a picture fills, so a card has
        // one height with or without a thumbnail.
        pictureArea = iconNode(entry.icon, genericAppIcon_)
                          ->frame(44, 44)
                          ->opacity(kPlaceholderOpacity)
                          ->frame(kCardInnerWidth, kPictureHeight);
    }
    pictureArea =
        pictureArea->background(Color::primary().opacity(0.05))->clipShape(Shape::roundedRect(kCornerRadius));

    // The closures hold the model weakly, so built cards do not keep it alive. They pass the
    // card's index, and cached cards are emptied when entries change.
    std::weak_ptr<WindowSwitcherModel> weakModel = model_;
    return VStack(HorizontalAlignment::leading, 6,
                  {HStack(VerticalAlignment::center, 5, std::move(titleRow))
                       ->frame(kCardInnerWidth, 16, Alignment::leading()),
                   std::move(pictureArea)})
        ->padding(8)
        ->frame(SwitcherMetrics::kCardWidth, std::nullopt)
        ->background(
            RoundedRectangle(kCornerRadius)
                ->fillWith(isSelected ? Color::accent().opacity(0.15) : Color::primary().opacity(0.05)))
        ->overlay(
            RoundedRectangle(kCornerRadius)
                ->strokeBorder(isSelected ? Color::accent().opacity(0.5) : Color::primary().opacity(0.1),
                               isSelected ? 2 : 1))
        ->contentShape(Shape::roundedRect(kCornerRadius))
        ->onHover([weakModel, index](bool entered) {
            auto model = weakModel.lock();
            // Only entering reports; leaving a card sends nothing.
            if (entered && model && model->onHover) model->onHover(index);
        })
        ->onTapGesture([weakModel, index] {
            auto model = weakModel.lock();
            if (model && model->onClick) model->onClick(index);
        })
        ->id("card-" + std::to_string(index));
}

// Rebuilds when there is no node, the thumbnail changed or the selection changed. The thumbnail is
// compared by address, so a new image object for the same window counts as a change.
Node WindowSwitcherView::cachedCard(int index) {
    const uint32_t id = (*model_->entries)[static_cast<size_t>(index)].id;
    auto found = model_->thumbnails->find(id);
    const Image* picture = found == model_->thumbnails->end() ? nullptr : found->second.get();
    const bool isSelected = index == *model_->selectedIndex;
    // A size mismatch resets every slot, because cached cards can no longer be matched to indices.
    if (cards_.size() != model_->entries->size()) cards_.assign(model_->entries->size(), BuiltCard{});
    BuiltCard& built = cards_[static_cast<size_t>(index)];
    if (!built.node || built.picture != picture || built.isSelected != isSelected)
        built = BuiltCard{card(index), picture, isSelected};
    return built.node;
}

Node WindowSwitcherView::grid() {
    const int count = static_cast<int>(model_->entries->size());
    const SwitcherLayout& layout = *model_->layout;
    const int columns = std::max(1, layout.columns);
    // Only the rows in sight are built, whatever the number of windows; the rows above and below
    // stand as room of their height, so the grid scrolls as if they were there.
    const auto [firstRow, endRow] = visibleRows(builtOffset(), count, layout);
    // Called on each grid pass; reportRowsInSight drops repeats itself.
    reportRowsInSight();
    const int rows = rowCount(count, layout);
    std::vector<Node> built;
    for (int row = firstRow; row < endRow; ++row) {
        const int first = row * columns;
        std::vector<Node> cards;
        for (int i = first; i < std::min(count, first + columns); ++i) cards.push_back(cachedCard(i));
        built.push_back(HStack(VerticalAlignment::center, SwitcherMetrics::kSpacing, std::move(cards))
                            ->id(rowID(first, columns)));
    }
    // Rows not built are stood in for by padding. With 10 rows and rows 3 to 6 built, the top gets
    // padding plus 3 pitches and the bottom padding plus 4, so built rows sit where a full grid
    // would put them and the scroll height stays the same.
    const EdgeInsets room{SwitcherMetrics::kPadding + firstRow * kRowPitch, SwitcherMetrics::kPadding,
                          SwitcherMetrics::kPadding + (rows - endRow) * kRowPitch, SwitcherMetrics::kPadding};
    Node stack = VStack(HorizontalAlignment::center, kRowSpacing, std::move(built))
                     ->padding(room)
                     ->frame(Element::FlexFrame{.maxWidth = kInfinity});
    // The shared scroller_ is how scrollToRow and builtOffset read and move this scroll view's
    // offset.
    return ScrollView(
               Axis::vertical, stack,
               {.showsIndicators = false, .disabled = !model_->layout->scrolls, .controller = scroller_})
        ->frame(std::nullopt, model_->layout->gridHeight);
}

Node WindowSwitcherView::body() {
    // A hidden panel draws nothing; a panel already gone, or none given, does not stop drawing.
    if (auto panel = panel_.lock(); panel && !panel->isVisible()) return EmptyNode();
    // The thumbnail pop-up's shell, so the switcher reads as one of that family.
    const SwitcherHeader header = SwitcherHeader::of(*model_);
    const ThumbnailPopupShell shell{.barSize = *model_->barSize,
                                    .icon = header.icon ? header.icon : genericAppIcon_,
                                    .title = header.title,
                                    .subtitle = header.subtitle,
                                    .content = grid()};
    // The layout's frame sets the size of the whole switcher.
    const Rect frame = model_->layout->frame;
    return shell.body()->frame(frame.width(), frame.height());
}

WindowSwitcherPanel::WindowSwitcherPanel(Windowing& windowing, Runtime& runtime)
    : Panel(windowing, runtime, Rect{}, stylemask::kNonactivatingPanel) {}

std::shared_ptr<WindowSwitcherPanel> WindowSwitcherPanel::make(Windowing& windowing, Runtime& runtime,
                                                               Workspace& workspace,
                                                               std::shared_ptr<WindowSwitcherModel> model) {
    auto panel = Panel::make<WindowSwitcherPanel>(windowing, runtime);
    panel->setTitle(kTitle);
    panel->setTitleVisible(false);
    panel->setFloatingPanel(true);
    panel->setLevel(kLevel);
    panel->setCollectionBehavior(collectionbehavior::kCanJoinAllSpaces | collectionbehavior::kTransient |
                                 collectionbehavior::kIgnoresCycle |
                                 collectionbehavior::kFullScreenAuxiliary);
    panel->setOpaque(false);
    panel->setBackgroundColor(Color::clear());
    panel->setHasShadow(true);
    panel->setHidesOnDeactivate(false);
    panel->setAcceptsMouseMovedEvents(true);  // the cards report the pointer entering them
    // No show or hide animation, so the switcher appears and goes at once.
    panel->setAnimationBehavior(animationbehavior::kNone);
    // The panel becomes the view's weak back reference, so the panel owning the view forms no
    // cycle of strong references. The generic icon is the platform's icon for application bundles.
    panel->view_ = std::make_shared<WindowSwitcherView>(
        std::move(model), runtime.mainQueue(), workspace.iconForContentType(kApplicationBundleType), panel);
    panel->setContentView(std::make_shared<HostingView>(runtime, panel->view_));
    return panel;
}

}  // namespace qv
