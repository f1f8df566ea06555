// How the hosting view lays its tree out: every view is offered a size and answers with the
// size it takes; the answers are kept per offer for the render.

#include <algorithm>
#include <cmath>

#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/group_box.h"
#include "platform/ui/hosting_node.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/stack.h"
#include "platform/ui/system_image.h"
#include "platform/ui/text_styles.h"

namespace platform::ui {

namespace {

// Offered to find out how far a view grows.
constexpr double kUnbounded = 1e6;
// The room between neighbours in a stack and between two lines of text in a column.
constexpr double kStackSpacing = 8;
constexpr double kLineSpacing = 2;

// Turns an optional offered length into a map key in 1/64-point steps, with -1 for none. Offers
// that round to the same step share one cached answer, e.g. 100.3 becomes llround(6419.2) = 6419.
long long offerKey(const std::optional<double>& v) { return v ? std::llround(*v * 64) : -1; }

// The view under a chain of modifiers that leave its size and shape alone.
const View& unwrapped(const View& view) {
    // Steps down through modifiers to their content. It stops at a background, frame or clip
    // shape, and at a modifier with no content, so a text under another modifier still counts as a
    // text for spacing.
    const View* v = &view;
    while (true) {
        const auto* m = dynamic_cast<const ModifiedView*>(v);
        if (!m || dynamic_cast<const Background*>(v) || dynamic_cast<const Frame*>(v) ||
            dynamic_cast<const ClipShape*>(v) || !m->content())
            return *v;
        v = m->content().get();
    }
}

bool isText(const View& view) { return dynamic_cast<const Text*>(&unwrapped(view)) != nullptr; }
bool isInline(const View& view) {
    const View& v = unwrapped(view);
    return dynamic_cast<const Text*>(&v) || dynamic_cast<const SystemImage*>(&v);
}

// A horizontal run of texts and symbols gets no gap, two vertically stacked texts get the line
// spacing, and any other pair gets the stack spacing. Both neighbours are judged through
// unwrapped().
double spacingBetween(const View& a, const View& b, bool vertical) {
    if (!vertical && isInline(a) && isInline(b)) return 0;  // one run of text and symbols
    if (vertical && isText(a) && isText(b)) return kLineSpacing;
    return kStackSpacing;
}

struct Insets {
    double left, right, top, bottom;
};

// Only the edges in the padding's set get its length, e.g. Leading and Top with length 10 give
// {10, 0, 10, 0}.
Insets insetsOf(const Padding& p) {
    return Insets{(p.edges & Edges::Leading) ? p.length : 0, (p.edges & Edges::Trailing) ? p.length : 0,
                  (p.edges & Edges::Top) ? p.length : 0, (p.edges & Edges::Bottom) ? p.length : 0};
}

// Shrinks an offer by an inset total, never below zero. No offer stays none, as unbounded less
// anything is unbounded.
std::optional<double> less(const std::optional<double>& v, double by) {
    if (!v) return std::nullopt;
    return std::max(0.0, *v - by);
}

// A borderless button is its label and nothing more; other buttons keep room around it.
bool hasBezel(const View& control, ButtonStyleKind style) {
    return dynamic_cast<const Button*>(&control) && style != ButtonStyleKind::Borderless;
}

// What a control offers its label: a button the room inside its edges (so that a label in
// a narrow button wraps), the others as much as the label likes.
SizeOffer labelOffer(const View& control, ButtonStyleKind style, SizeOffer offered) {
    // Controls other than buttons offer no length on either axis, so their label takes its ideal
    // size. A borderless button passes its own offer on unchanged.
    if (!dynamic_cast<const Button*>(&control)) return SizeOffer{};
    if (!hasBezel(control, style)) return offered;
    // A bezeled button takes its label inset off both sides on each axis.
    return SizeOffer{less(offered.width, 2 * Button::kLabelInset),
                     less(offered.height, 2 * Button::kLabelInsetY)};
}

// Where a child of `size` stands in `r` by `alignment`.
Rect aligned(const Rect& r, const Size& size, Alignment alignment) {
    // Both axes start centred, and each switch then overrides one axis, so a corner such as
    // TopLeading sets both x and y. E.g. r = {0, 0, 100, 50}, size {40, 20}, Trailing: x = 100 -
    // 40 = 60, y stays 25 - 10 = 15.
    double x = r.midX() - size.width / 2, y = r.midY() - size.height / 2;
    switch (alignment) {
        case Alignment::Leading:
        case Alignment::TopLeading:
        case Alignment::BottomLeading:
            x = r.minX();
            break;
        case Alignment::Trailing:
        case Alignment::TopTrailing:
        case Alignment::BottomTrailing:
            x = r.maxX() - size.width;
            break;
        default:
            break;
    }
    switch (alignment) {
        case Alignment::Top:
        case Alignment::TopLeading:
        case Alignment::TopTrailing:
            y = r.minY();
            break;
        case Alignment::Bottom:
        case Alignment::BottomLeading:
        case Alignment::BottomTrailing:
            y = r.maxY() - size.height;
            break;
        default:
            break;
    }
    return Rect{x, y, size.width, size.height};
}

// A frame's length on one axis: a fixed length, else the offer kept within the largest
// length and no shorter than the content, else the content's.
double framedLength(const std::optional<double>& fixed, const std::optional<double>& maximum,
                    const std::optional<double>& offered, double content) {
    // With a largest length, the offer is clamped between the content (capped at the maximum) and
    // the maximum. Maximum 200 and content 120 give 200 for an offer of 300, 120 for an offer of
    // 50, and 120 with no offer.
    if (fixed) return *fixed;
    if (maximum)
        return offered ? std::clamp(*offered, std::min(content, *maximum), *maximum)
                       : std::min(content, *maximum);
    return content;
}

}  // namespace

// ---- Sizes ----

namespace {

// The layout of a text for `options`, made once per render and offer.
std::shared_ptr<const TextLayout> textLayout(HostingTextLayouts& layouts, const std::string& text,
                                             const TextStyle& style, TextLayout::Options options) {
    // The key holds only the offer, not the text or style, so each map must serve one text node.
    // The node's own layouts map is passed in.
    const auto key = std::make_pair(offerKey(options.width), offerKey(options.height));
    auto it = layouts.find(key);
    if (it == layouts.end())
        it = layouts.emplace(key, std::make_shared<TextLayout>(text, style, options)).first;
    return it->second;
}

}  // namespace

// Memoises measure() per node and offer key. The map is mutable so the const layout passes can
// fill it; since the tree is rebuilt each render, cached sizes last with that tree, across later
// layouts for scrolls and resizes.
Size HostingView::sizeOf(const Node& node, SizeOffer p) const {
    const auto key = std::make_pair(offerKey(p.width), offerKey(p.height));
    if (const auto it = node.sizes.find(key); it != node.sizes.end()) return it->second;
    const Size s = measure(node, p);
    node.sizes.emplace(key, s);
    return s;
}

// Dispatches on the node's view kind in this order, and the first matching kind answers.
Size HostingView::measure(const Node& node, SizeOffer p) const {
    const View& view = *node.view;
    if (const auto* text = dynamic_cast<const Text*>(&view)) {
        // An empty text takes no room, which also lets stacks leave it out of their spacing.
        if (text->text().empty()) return Size{};
        // Offered less height than its lines take, a text keeps the lines that fit (at
        // least one) and ends in an ellipsis.
        const auto full = textLayout(node.layouts, text->text(), node.textStyle,
                                     TextLayout::Options{p.width, std::nullopt, node.multiline});
        // The half-point slack keeps a text whole when the offer falls short of its full height
        // only by rounding, e.g. an offered 39.8 against 40.
        if (p.height && *p.height + 0.5 < full->size().height)
            return textLayout(node.layouts, text->text(), node.textStyle,
                              TextLayout::Options{p.width, p.height, node.multiline})
                ->size();
        return full->size();
    }
    if (dynamic_cast<const SystemImage*>(&view)) {
        // A symbol is square, its side taken from the text style it inherits.
        const double side = symbolSizeFor(node.textStyle);
        return Size{side, side};
    }
    // A spacer takes the whole offer on each axis but at least its minimum length. No offer counts
    // as zero, so under no offer only the minimum shows.
    if (const auto* spacer = dynamic_cast<const Spacer*>(&view))
        return Size{std::max(spacer->minLength, p.width.value_or(0)),
                    std::max(spacer->minLength, p.height.value_or(0))};
    if (const auto* padding = dynamic_cast<const Padding*>(&view)) {
        const Insets i = insetsOf(*padding);
        // The content is offered the padding's offer less the insets, and the insets are added
        // back to its answer. A padding with no child is just its insets.
        const Size inner = node.children.empty()
                               ? Size{}
                               : sizeOf(node.children[0], SizeOffer{less(p.width, i.left + i.right),
                                                                    less(p.height, i.top + i.bottom)});
        return Size{inner.width + i.left + i.right, inner.height + i.top + i.bottom};
    }
    if (const auto* f = dynamic_cast<const Frame*>(&view)) {
        const auto& l = f->limits;
        // A fixed length is offered as is. Otherwise a largest length caps the offer, and with no
        // offer the content is asked with none.
        const SizeOffer offer{
            l.width ? l.width
                    : (l.maxWidth && p.width ? std::optional(std::min(*p.width, *l.maxWidth)) : p.width),
            l.height
                ? l.height
                : (l.maxHeight && p.height ? std::optional(std::min(*p.height, *l.maxHeight)) : p.height)};
        const Size content = node.children.empty() ? Size{} : sizeOf(node.children[0], offer);
        return Size{framedLength(l.width, l.maxWidth, p.width, content.width),
                    framedLength(l.height, l.maxHeight, p.height, content.height)};
    }
    // Only the second child decides the size; place() gives both children the same rect.
    if (dynamic_cast<const Background*>(&view))
        return node.children.size() == 2 ? sizeOf(node.children[1], p) : Size{};
    if (dynamic_cast<const VStack*>(&view)) return planStack(node, p, true).size;
    if (dynamic_cast<const HStack*>(&view)) return planStack(node, p, false).size;
    // The label is offered the width alone. The content is offered the width less both insets, and
    // the height less the label, the gap and both insets.
    if (dynamic_cast<const GroupBox*>(&view) && node.children.size() == 2) {
        const double in = 2 * GroupBox::kInset;
        const Size label = sizeOf(node.children[0], SizeOffer{p.width, std::nullopt});
        const Size content =
            sizeOf(node.children[1],
                   SizeOffer{less(p.width, in), less(p.height, label.height + GroupBox::kLabelGap + in)});
        // The box is as wide as the wider of the label and the inset content, and as tall as
        // label, gap, content and two insets.
        return Size{std::max(label.width, content.width + in),
                    label.height + GroupBox::kLabelGap + content.height + in};
    }
    if (const auto* control = dynamic_cast<const Control*>(&view)) {
        const std::optional<Size> label =
            node.children.empty()
                ? std::nullopt
                : std::optional(sizeOf(node.children[0], labelOffer(view, node.buttonStyle, p)));
        // A borderless button is its label's size, zero with no label.
        if (dynamic_cast<const Button*>(control) && !hasBezel(view, node.buttonStyle))
            return label.value_or(Size{});
        // Other controls turn the label size (none without a label) into their own, and those that
        // fill the width take the whole offered width.
        Size s = control->sizeFor(label);
        if (control->fillsWidth() && p.width) s.width = *p.width;
        return s;
    }
    if (node.children.empty())
        // A platform view of its own without a size of its own takes what it is offered.
        return dynamic_cast<const ViewRepresentable*>(&view) ? Size{p.width.value_or(0), p.height.value_or(0)}
                                                             : Size{};
    // Anything else lays its children over each other.
    Size s;
    // Other containers are as wide as their widest child and as tall as their tallest, each child
    // asked with the same offer.
    for (const auto& child : node.children) {
        const Size c = sizeOf(child, p);
        s = Size{std::max(s.width, c.width), std::max(s.height, c.height)};
    }
    return s;
}

// Plans in three passes. First it measures each child's ideal, least and most length along the
// stack, then it shares any offer along the stack, and last it totals lengths and gaps and takes
// the thickest child across.
HostingView::StackPlan HostingView::planStack(const Node& node, SizeOffer p, bool vertical) const {
    // along and across pick a size's axis relative to the stack, and offer builds an offer from
    // those axes, so one path serves both directions.
    const auto along = [vertical](const Size& s) { return vertical ? s.height : s.width; };
    const auto across = [vertical](const Size& s) { return vertical ? s.width : s.height; };
    const auto offer = [vertical](std::optional<double> a, std::optional<double> c) {
        return vertical ? SizeOffer{c, a} : SizeOffer{a, c};
    };
    const std::optional<double> crossOffer = vertical ? p.width : p.height;
    const std::optional<double> alongOffer = vertical ? p.height : p.width;
    const std::size_t n = node.children.size();
    StackPlan plan;
    plan.lengths.assign(n, 0);
    plan.gaps.assign(n, 0);
    std::vector<double> least(n), most(n);
    double gaps = 0;
    const Node* previous = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        const Node& child = node.children[i];
        if (const auto* spacer = dynamic_cast<const Spacer*>(child.view.get())) {
            // A spacer can shrink to its minimum and grow without bound.
            least[i] = plan.lengths[i] = spacer->minLength;
            most[i] = kUnbounded;
        } else {
            // Every other child is asked with the same cross offer three times: with none along
            // the stack for its ideal, zero for its least and kUnbounded for its most. Least and
            // most are widened to include the ideal.
            const Size ideal = sizeOf(child, offer(std::nullopt, crossOffer));
            plan.lengths[i] = along(ideal);
            least[i] = std::min(plan.lengths[i], along(sizeOf(child, offer(0.0, crossOffer))));
            most[i] = std::max(plan.lengths[i], along(sizeOf(child, offer(kUnbounded, crossOffer))));
            // A child that takes no room at all is left out of the spacing.
            if (ideal.width <= 0 && ideal.height <= 0 && most[i] <= 0) continue;
        }
        // Only counted children become previous, so gaps fall between neighbours that take room,
        // and the first counted child gets none.
        if (previous) plan.gaps[i] = spacingBetween(*previous->view, *child.view, vertical);
        gaps += plan.gaps[i];
        previous = &child;
    }
    // With no offer along the stack, every child keeps its ideal length.
    if (alongOffer) {
        // The least flexible child is offered its share first; what it leaves goes on.
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        // Ascending by flexibility; stable_sort keeps equally flexible children in tree order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return most[a] - least[a] < most[b] - least[b];
        });
        // Gaps are paid first, and what is left is shared.
        double remaining = std::max(0.0, *alongOffer - gaps);
        std::size_t left = n;
        for (const std::size_t i : order) {
            // Each child gets an even share of what remains among those not yet served. A child
            // less than half a point flexible keeps its ideal; others are clamped to least and
            // most. E.g. 100 points, no gaps, a text fixed at 30 and a spacer of minimum 0: the
            // text keeps 30, and the spacer gets 70 / 1 = 70.
            const double share = remaining / double(left--);
            const double flexible = most[i] - least[i];
            plan.lengths[i] = flexible > 0.5 ? std::clamp(share, least[i], most[i]) : plan.lengths[i];
            // A child clamped up to its least can take more than its share. remaining stops at
            // zero, so later children fall back to their least.
            remaining = std::max(0.0, remaining - plan.lengths[i]);
        }
    }
    double total = gaps, widest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        total += plan.lengths[i];
        // Spacers are left out of the cross size, since measure() would make them as thick as the
        // cross offer.
        if (!dynamic_cast<const Spacer*>(node.children[i].view.get()))
            widest = std::max(widest, across(sizeOf(node.children[i], offer(plan.lengths[i], crossOffer))));
    }
    // Along the stack its size is the lengths plus gaps; across, the thickest child at its planned
    // length.
    plan.size = vertical ? Size{widest, total} : Size{total, widest};
    return plan;
}

namespace {

// True when something in the tree has a size of its own: a text, a symbol, a control, a
// spacer's minimum or a frame's fixed length.
template <class Node>
bool hasOwnSize(const Node& node) {
    // Recurses depth first. An empty text does not count, a spacer only with a positive minimum,
    // and a frame only with a fixed width or height.
    const View& v = *node.view;
    if (const auto* t = dynamic_cast<const Text*>(&v)) return !t->text().empty();
    if (dynamic_cast<const SystemImage*>(&v) || dynamic_cast<const Control*>(&v)) return true;
    if (const auto* s = dynamic_cast<const Spacer*>(&v)) return s->minLength > 0;
    if (const auto* f = dynamic_cast<const Frame*>(&v); f && (f->limits.width || f->limits.height))
        return true;
    return std::any_of(node.children.begin(), node.children.end(),
                       [](const Node& c) { return hasOwnSize(c); });
}

}  // namespace

Size HostingView::fittingSize() const {
    // Zero with no tree or nothing of its own size in it. Otherwise the tree is asked with no
    // offer on either axis.
    return tree_ && hasOwnSize(*tree_) ? sizeOf(*tree_, SizeOffer{}) : Size{};
}

// ---- Placement ----

void HostingView::layout() {
    if (!tree_) return;
    const Size bounds = frame.size;
    const Size size = sizeOf(*tree_, SizeOffer{bounds.width, bounds.height});
    // Kept for maximumScrollOffset().
    contentHeight_ = size.height;
    // Clamped again because new content or bounds may lower the largest offset.
    scroll_ = std::clamp(scroll_, 0.0, maximumScrollOffset());
    // Shorter content is centred vertically, and taller content starts at the top and scrolls.
    // Horizontally it is always centred: bounds of 400 by 300 and size 200 by 100 give the rect
    // {100, 100, 200, 100}.
    const double top = size.height > bounds.height ? 0 : (bounds.height - size.height) / 2;
    place(*tree_, Rect{(bounds.width - size.width) / 2, top, size.width, size.height});
    // Laid out again (rendered, scrolled, resized): the window draws what it shows now.
    setNeedsDisplay();
}

// How far the content's bottom passes the view's bottom, zero when it fits.
double HostingView::maximumScrollOffset() const { return std::max(0.0, contentHeight_ - frame.height()); }

void HostingView::scrollWheel(double deltaY) {
    // A positive delta scrolls down. At either end the clamp leaves scroll_ unchanged and nothing
    // is laid out.
    const double next = std::clamp(scroll_ + deltaY, 0.0, maximumScrollOffset());
    if (next == scroll_) return;
    scroll_ = next;
    layout();
}

// Records the rect (content points, y down), then places the children by the same rules as
// measure(), with the rect as offer. sizeOf answers come from the cache when the offer was asked
// before.
void HostingView::place(Node& node, const Rect& rect) {
    node.rect = rect;
    const View& view = *node.view;
    if (node.platformView) {
        const auto* representable = dynamic_cast<const ViewRepresentable*>(&view);
        // The frame flips y and takes off the scroll. With a frame 300 high, a rect from y 40 to
        // 60 and no scroll, the platform view's y is 300 - 60 = 240; scrolled by 30 it is 270. A
        // view that keeps its own frame is still laid out.
        if (representable && !representable->keepsOwnFrame())
            // Platform views stand in the hosting view's points, y up, where the scrolled
            // content shows them.
            node.platformView->frame =
                Rect{rect.minX(), frame.height() - (rect.maxY() - scroll_), rect.width(), rect.height()};
        node.platformView->layout();
    }
    const SizeOffer offered{rect.width(), rect.height()};
    if (const auto* text = dynamic_cast<const Text*>(&view)) {
        if (text->text().empty()) return;
        // The extra hundredth of a point keeps the text from wrapping, at the placed width, a line
        // that fitted when measured. The same half-point slack as measure() picks the truncated
        // layout.
        const auto full = textLayout(node.layouts, text->text(), node.textStyle,
                                     TextLayout::Options{rect.width() + 0.01, std::nullopt, node.multiline});
        node.placedLayout =
            full->size().height > rect.height() + 0.5
                ? textLayout(node.layouts, text->text(), node.textStyle,
                             TextLayout::Options{rect.width() + 0.01, rect.height(), node.multiline})
                : full;
        return;
    }
    if (const auto* padding = dynamic_cast<const Padding*>(&view)) {
        const Insets i = insetsOf(*padding);
        // Children get the rect less the insets, never below zero on either axis.
        for (auto& child : node.children)
            place(child, Rect{rect.minX() + i.left, rect.minY() + i.top,
                              std::max(0.0, rect.width() - i.left - i.right),
                              std::max(0.0, rect.height() - i.top - i.bottom)});
        return;
    }
    if (const auto* f = dynamic_cast<const Frame*>(&view)) {
        // Each child takes its own size for the frame's rect and stands in it by the frame's
        // alignment.
        for (auto& child : node.children) place(child, aligned(rect, sizeOf(child, offered), f->alignment));
        return;
    }
    if (dynamic_cast<const Background*>(&view) && node.children.size() == 2) {
        // Both children cover the whole rect, the second placed before the first.
        place(node.children[1], rect);
        place(node.children[0], rect);
        return;
    }
    const auto* vstack = dynamic_cast<const VStack*>(&view);
    const auto* hstack = dynamic_cast<const HStack*>(&view);
    if (vstack || hstack) {
        const bool vertical = vstack != nullptr;
        // Plans again with the placed rect as offer, so sizes come from the cache when the rect
        // equals the measured size.
        const StackPlan plan = planStack(node, offered, vertical);
        double at = vertical ? rect.minY() : rect.minX();
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            Node& child = node.children[i];
            // Each child starts after its gap and takes its planned length, whatever size it
            // answers.
            at += plan.gaps[i];
            const double length = plan.lengths[i];
            if (vertical) {
                const Size s = sizeOf(child, SizeOffer{rect.width(), length});
                // Across the stack, the child takes its size for the planned length, cut to the
                // rect, and stands by the stack's alignment, centred by default.
                const double w = std::min(s.width, rect.width());
                const double x = vstack->alignment == HorizontalAlignment::Leading    ? rect.minX()
                                 : vstack->alignment == HorizontalAlignment::Trailing ? rect.maxX() - w
                                                                                      : rect.midX() - w / 2;
                place(child, Rect{x, at, w, length});
            } else {
                const Size s = sizeOf(child, SizeOffer{length, rect.height()});
                const double h = std::min(s.height, rect.height());
                const double y = hstack->alignment == VerticalAlignment::Top      ? rect.minY()
                                 : hstack->alignment == VerticalAlignment::Bottom ? rect.maxY() - h
                                                                                  : rect.midY() - h / 2;
                place(child, Rect{at, y, length, h});
            }
            at += length;
        }
        return;
    }
    if (dynamic_cast<const GroupBox*>(&view) && node.children.size() == 2) {
        // The label sits at the top-left, cut to the box's width. The content sits below the label
        // and gap, inset on every side, and its height is what is left of the rect.
        const Size label = sizeOf(node.children[0], SizeOffer{rect.width(), std::nullopt});
        place(node.children[0],
              Rect{rect.minX(), rect.minY(), std::min(label.width, rect.width()), label.height});
        const double top = rect.minY() + label.height + GroupBox::kLabelGap, in = GroupBox::kInset;
        place(node.children[1], Rect{rect.minX() + in, top + in, std::max(0.0, rect.width() - 2 * in),
                                     std::max(0.0, rect.maxY() - top - 2 * in)});
        return;
    }
    if (dynamic_cast<const Control*>(&view)) {
        if (node.children.empty()) return;
        Node& label = node.children[0];
        // The label's size is cut to the control's rect.
        const Size s = sizeOf(label, labelOffer(view, node.buttonStyle, offered));
        const Size fitted{std::min(s.width, rect.width()), std::min(s.height, rect.height())};
        // A button's label stands inside it, centred; the others' at their leading side.
        const bool inside = dynamic_cast<const ButtonView*>(node.platformView) != nullptr;
        if (auto* control = dynamic_cast<ControlView*>(node.platformView)) control->labelWidth = fitted.width;
        place(label, inside
                         ? aligned(rect, fitted, Alignment::Center)
                         : Rect{rect.minX(), rect.midY() - fitted.height / 2, fitted.width, fitted.height});
        return;
    }
    // Any other container centres each child, at its own size for the rect, in the whole rect.
    for (auto& child : node.children) place(child, aligned(rect, sizeOf(child, offered), Alignment::Center));
}

}  // namespace platform::ui
