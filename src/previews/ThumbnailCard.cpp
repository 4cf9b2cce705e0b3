/*
 * Builds a window's card in the thumbnail pop-up and the small round controls on it as view nodes.
 * Each type's body() wraps its face(isHovered) builder in a WithState<bool> that starts unhovered
 * and is flipped by onHover, so the face is rebuilt for each hover state. The card's face asks
 * controls() which buttons to show. Its context menu comes from contextMenu(), which joins the
 * "Move to" item with the minimise and close items from WindowMenus. An empty callback drops both
 * its button and its menu item.
 */
#include "previews/ThumbnailCard.h"

#include <memory>

#include "previews/ThumbnailPopupShell.h"

namespace qv {

WindowControlButton WindowControlButton::minimize(std::function<void()> action, ColorScheme scheme) {
    // Only the minus symbol is moved, a quarter point up; close keeps its symbol centred.
    return {Color::rgb(1.0, 0.74, 0.18), "minus", 7, -0.25, std::move(action), scheme};
}

WindowControlButton WindowControlButton::close(std::function<void()> action, ColorScheme scheme) {
    return {Color::rgb(1.0, 0.38, 0.34), "xmark", 7, 0, std::move(action), scheme};
}

Node WindowControlButton::face(bool isHovered) const {
    // Layers stack from the bottom: the fill, a thin dark rim in the light scheme only, then the
    // symbol while hovered.
    std::vector<Node> layers{Circle()->fillWith(fillColor)};
    if (colorScheme == ColorScheme::light) layers.push_back(Circle()->strokeBorder(Color::black(0.15), 0.5));
    if (isHovered) {
        layers.push_back(
            SymbolImage(symbolName, Font::system(symbolSize, FontWeight::bold), Color::black(0.6))
                ->offset(0, symbolOffsetY));
    }
    // The whole 12 by 12 stack is the button's label, so a click anywhere in the circle runs
    // action.
    return Button(ZStack(std::move(layers))->frame(kSide, kSide), action, ButtonStyle::plain);
}

Node WindowControlButton::body() const {
    // The closure keeps its own copy. The caller's button may be a temporary: ThumbnailCard::face
    // iterates a vector that controls() returns by value, and that vector is gone once the loop
    // ends.
    WindowControlButton self = *this;
    return WithState<bool>(false, [self](State<bool> hovered) {
        return self.face(hovered.get())->onHover([hovered](bool h) mutable { hovered.set(h); });
    });
}

std::vector<WindowControlButton> ThumbnailCard::controls(bool isHovered) const {
    std::vector<WindowControlButton> shown;
    // An unhovered card gets no controls. A hovered one gets minimise, then close, each only when
    // its callback is set.
    if (!isHovered) return shown;
    if (onMinimize) shown.push_back(WindowControlButton::minimize(onMinimize, colorScheme));
    if (onClose) shown.push_back(WindowControlButton::close(onClose, colorScheme));
    return shown;
}

Menu ThumbnailCard::contextMenu() const {
    Menu menu;
    // Without shared groups the item is asked for with an empty list. The list is static, so the
    // reference stays valid for the call.
    static const std::vector<MoveToDisplayGroup> kNone;
    if (auto moveTo = moveToMenuItem(moveToGroups ? *moveToGroups : kNone, screenCount, onMoveToSpace)) {
        menu.items.push_back(*moveTo);
        // The divider only separates "Move to" from what follows it.
        if (onMinimize || onClose) menu.items.push_back(MenuItem::separator());
    }
    // The minimise and close items always come last, after "Move to" and its divider.
    for (MenuItem& item : windowControlMenuItems(onMinimize, onClose)) menu.items.push_back(std::move(item));
    return menu;
}

Node ThumbnailCard::face(bool isHovered) const {
    std::vector<Node> titleRow{
        Text(title,
             {.font = Font::system(10, FontWeight::medium), .color = Color::primary(), .lineLimit = 1}),
        Spacer()};
    std::vector<Node> buttons;
    for (const WindowControlButton& control : controls(isHovered)) buttons.push_back(control.body());
    // The stack follows the Spacer, which pushes the buttons to the right edge of the title row.
    // It is added only when at least one button exists.
    if (!buttons.empty()) titleRow.push_back(HStack(VerticalAlignment::center, 6, std::move(buttons)));
    Node content = VStack(HorizontalAlignment::leading, 7,
                          {HStack(VerticalAlignment::center, 4, std::move(titleRow))
                               ->frame(kThumbnailImageWidth, 18, Alignment::leading()),
                           ThumbnailImage{thumbnail, isLoading}.body()})
                       ->padding(10)
                       ->frame(kThumbnailCardWidth, std::nullopt);
    // contentShape makes the whole rounded rectangle clickable, including its see-through gaps.
    const Shape shape = Shape::roundedRect(8);
    // The focused window gets an accent fill and a 2-point accent border; any other gets a faint
    // fill and a 1-point border.
    Node background = isActive ? RoundedRectangle(8)->fillWith(Color::accent().opacity(0.15))
                               : RoundedRectangle(8)->fillWith(Color::primary().opacity(0.05));
    Node border = isActive ? RoundedRectangle(8)->strokeBorder(Color::accent().opacity(0.5), 2)
                           : RoundedRectangle(8)->strokeBorder(Color::primary().opacity(0.1), 1);
    // The controls sit inside this button; a click that misses them runs onTap.
    return Button(content->background(background)->overlay(border)->contentShape(shape), onTap,
                  ButtonStyle::plain);
}

Node ThumbnailCard::body() const {
    // One copy for the card's view and its menu, however often either is built: a group's pop-up
    // has a card per window, each with the "Move to" targets.
    auto self = std::make_shared<const ThumbnailCard>(*this);
    // The hover state starts false each time the state is created.
    return WithState<bool>(false, [self](State<bool> hovered) {
        return self->face(hovered.get())
            ->onHover([hovered](bool h) mutable { hovered.set(h); })
            ->contextMenu([self] { return self->contextMenu(); });
    });
}

}  // namespace qv
