#include "platform/ui/hosting_view.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/imaging/bitmap_context.h"
#include "platform/runloop/run_loop.h"
#include "platform/text/cairo_image.h"
#include "platform/text/text_layout.h"
#include "platform/ui/actions.h"
#include "platform/ui/button.h"
#include "platform/ui/composed_view.h"
#include "platform/ui/control.h"
#include "platform/ui/group_box.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/shapes.h"
#include "platform/ui/stack.h"
#include "platform/ui/style_modifiers.h"
#include "platform/ui/symbols.h"
#include "platform/ui/system_image.h"
#include "platform/ui/text_styles.h"

namespace platform::ui {

// One place of the tree of the last render, with what its environment gives it and where
// the last layout put it (points from the content's top-left corner, y down).
struct HostingView::Node {
    ViewRef view;
    std::string path;
    std::vector<Node> children;
    TextStyle textStyle;
    Color color = Color::black();
    TextAlignment multiline = TextAlignment::Leading;
    ButtonStyleKind buttonStyle = ButtonStyleKind::Automatic;
    PlatformView* platformView = nullptr;
    Rect rect{};
    // Sizes already answered, by offer; a text's layouts by offered width and height.
    mutable std::map<std::pair<long long, long long>, Size> sizes;
    mutable std::map<std::pair<long long, long long>, std::shared_ptr<const TextLayout>> layouts;
    std::shared_ptr<const TextLayout> placedLayout;
};

// How a stack shares its length: each child's length along the stack, the gap before it.
struct HostingView::StackPlan {
    std::vector<double> lengths;
    std::vector<double> gaps;
    Size size;
};

namespace {

// Offered to find out how far a view grows.
constexpr double kUnbounded = 1e6;
// The room between neighbours in a stack, between two lines of text in a column, and
// between a group box's label and its box.
constexpr double kStackSpacing = 8;
constexpr double kLineSpacing = 2;
constexpr double kGroupLabelGap = 3;
constexpr Color kGroupFill{1, 1, 1, 0.35};
constexpr Color kGroupEdge{0, 0, 0, 0.14};
constexpr Color kScrollThumb{0, 0, 0, 0.35};

long long offerKey(const std::optional<double>& v) { return v ? std::llround(*v * 64) : -1; }

const View& unwrapped(const View& view) {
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

double spacingBetween(const View& a, const View& b, bool vertical) {
    if (!vertical && isInline(a) && isInline(b)) return 0;  // one run of text and symbols
    if (vertical && isText(a) && isText(b)) return kLineSpacing;
    return kStackSpacing;
}

struct Insets {
    double left, right, top, bottom;
};

Insets insetsOf(const Padding& p) {
    return Insets{(p.edges & Edges::Leading) ? p.length : 0, (p.edges & Edges::Trailing) ? p.length : 0,
                  (p.edges & Edges::Top) ? p.length : 0, (p.edges & Edges::Bottom) ? p.length : 0};
}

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
    if (!dynamic_cast<const Button*>(&control)) return SizeOffer{};
    if (!hasBezel(control, style)) return offered;
    return SizeOffer{less(offered.width, 2 * Button::kLabelInset),
                     less(offered.height, 2 * Button::kLabelInsetY)};
}

// Where a child of `size` stands in `r` by `alignment`.
Rect aligned(const Rect& r, const Size& size, Alignment alignment) {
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
    if (fixed) return *fixed;
    if (maximum)
        return offered ? std::clamp(*offered, std::min(content, *maximum), *maximum)
                       : std::min(content, *maximum);
    return content;
}

}  // namespace

// The surface the tree is painted on, made at the first thing painted, and put onto the
// bitmap before a platform view that draws itself and at the end.
class HostingView::Canvas {
public:
    Canvas(BitmapContext& context, const Rect& pixels, double scale, double scroll)
        : context(context), pixels(pixels), scale(scale), scroll(scroll) {}
    ~Canvas() {
        if (cr_) cairo_destroy(cr_);
        if (surface_) cairo_surface_destroy(surface_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The context to paint on, in the content's points; null when no surface can be made.
    cairo_t* cr() {
        if (!surface_) {
            const int w = int(std::ceil(pixels.width())), h = int(std::ceil(pixels.height()));
            if (w <= 0 || h <= 0) return nullptr;
            surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            cr_ = cairo_create(surface_);
            cairo_scale(cr_, scale, scale);
            cairo_translate(cr_, 0, -scroll);
        }
        dirty_ = true;
        return cairo_status(cr_) == CAIRO_STATUS_SUCCESS ? cr_ : nullptr;
    }

    void flush() {
        if (!dirty_) return;
        dirty_ = false;
        if (const ImageRef image = imageFromCairoSurface(surface_))
            context.drawImage(*image, int(std::lround(pixels.minX())), int(std::lround(pixels.minY())));
        cairo_save(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr_);
        cairo_restore(cr_);
    }

    BitmapContext& context;
    const Rect pixels;
    const double scale;
    const double scroll;

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    bool dirty_ = false;
};

class HostingView::Observer final : public RenderObserver, public std::enable_shared_from_this<Observer> {
public:
    explicit Observer(HostingView* host) : host(host) {}
    void setNeedsRender() override {
        if (!host || host->renderQueued_) return;
        RunLoop* loop = RunLoop::mainIfInstalled();
        if (!loop) {
            host->render();
            return;
        }
        host->renderQueued_ = true;
        loop->async([weak = weak_from_this()] {
            const auto observer = weak.lock();
            if (observer && observer->host) observer->host->render();
        });
    }
    HostingView* host;  // cleared when the hosting view goes
};

HostingView::HostingView(ViewRef rootView)
    : rootView_(std::move(rootView)), observer_(std::make_shared<Observer>(this)) {
    render();
}

HostingView::~HostingView() { observer_->host = nullptr; }

void HostingView::setRootView(ViewRef rootView) {
    for (auto& [path, made] : made_) made->removeFromSuperview();
    made_.clear();
    appeared_.clear();
    watched_.clear();
    rootView_ = std::move(rootView);
    render();
}

void HostingView::render() {
    renderQueued_ = false;
    ++renders_;
    seen_.clear();
    seenAppear_.clear();
    seenWatched_.clear();
    std::vector<std::function<void()>> actions;
    tree_ =
        rootView_ ? std::make_unique<Node>(resolve(rootView_, "0", EnvironmentValues{}, actions)) : nullptr;
    for (auto it = made_.begin(); it != made_.end();) {
        if (seen_.count(it->first)) {
            ++it;
            continue;
        }
        if (it->second) it->second->removeFromSuperview();
        it = made_.erase(it);
    }
    appeared_ = std::move(seenAppear_);
    watched_ = std::move(seenWatched_);
    layout();
    for (const auto& action : actions) action();
}

HostingView::Node HostingView::resolve(const ViewRef& view, const std::string& path,
                                       const EnvironmentValues& inherited,
                                       std::vector<std::function<void()>>& actions) {
    Node node;
    node.view = view;
    node.path = path + ":" + typeid(*view).name();
    node.textStyle = textStyleFor(inherited.get<FontKey>());
    node.color = inherited.get<ForegroundColorKey>().value_or(Color::black());
    node.multiline = inherited.get<MultilineTextAlignmentKey>();
    node.buttonStyle = inherited.get<ButtonStyleKey>();
    seen_.insert(node.path);
    if (const auto* representable = dynamic_cast<const ViewRepresentable*>(view.get())) {
        const RepresentableContext context{inherited};
        auto& made = made_[node.path];
        if (!made) {
            made = representable->makeView(context);
            if (made) addSubview(made);
        }
        if (made) representable->updateView(*made, context);
        node.platformView = made.get();
    }
    if (const auto* composed = dynamic_cast<const ComposedView*>(view.get()))
        for (const auto& cell : composed->stateCells())
            if (cell) cell->addObserver(observer_);
    if (const auto* appear = dynamic_cast<const OnAppear*>(view.get())) {
        seenAppear_.insert(node.path);
        if (!appeared_.count(node.path) && appear->action) actions.push_back(appear->action);
    }
    if (const auto* watcher = dynamic_cast<const ChangeWatcher*>(view.get())) {
        const auto earlier = watched_.find(node.path);
        if (earlier != watched_.end() && !watcher->sameAs(earlier->second))
            actions.push_back([keep = view, watcher] { watcher->perform(); });
        seenWatched_[node.path] = watcher->value();
    }
    EnvironmentValues environment = inherited;
    view->adjustEnvironment(environment);
    const auto children = view->children();
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i])
            node.children.push_back(
                resolve(children[i], node.path + "/" + std::to_string(i), environment, actions));
    return node;
}

// ---- Sizes ----

namespace {

std::shared_ptr<const TextLayout> textLayout(
    const std::map<std::pair<long long, long long>, std::shared_ptr<const TextLayout>>& cache,
    const std::string& text, const TextStyle& style, TextLayout::Options options) {
    auto& layouts =
        const_cast<std::map<std::pair<long long, long long>, std::shared_ptr<const TextLayout>>&>(cache);
    const auto key = std::make_pair(offerKey(options.width), offerKey(options.height));
    auto it = layouts.find(key);
    if (it == layouts.end())
        it = layouts.emplace(key, std::make_shared<TextLayout>(text, style, options)).first;
    return it->second;
}

}  // namespace

Size HostingView::sizeOf(const Node& node, SizeOffer p) const {
    const auto key = std::make_pair(offerKey(p.width), offerKey(p.height));
    if (const auto it = node.sizes.find(key); it != node.sizes.end()) return it->second;
    const Size s = measure(node, p);
    node.sizes.emplace(key, s);
    return s;
}

Size HostingView::measure(const Node& node, SizeOffer p) const {
    const View& view = *node.view;
    if (const auto* text = dynamic_cast<const Text*>(&view)) {
        if (text->text().empty()) return Size{};
        // Offered less height than its lines take, a text keeps the lines that fit (at
        // least one) and ends in an ellipsis.
        const auto full = textLayout(node.layouts, text->text(), node.textStyle,
                                     TextLayout::Options{p.width, std::nullopt, node.multiline});
        if (p.height && *p.height + 0.5 < full->size().height)
            return textLayout(node.layouts, text->text(), node.textStyle,
                              TextLayout::Options{p.width, p.height, node.multiline})
                ->size();
        return full->size();
    }
    if (dynamic_cast<const SystemImage*>(&view)) {
        const double side = symbolSizeFor(node.textStyle);
        return Size{side, side};
    }
    if (const auto* spacer = dynamic_cast<const Spacer*>(&view))
        return Size{std::max(spacer->minLength, p.width.value_or(0)),
                    std::max(spacer->minLength, p.height.value_or(0))};
    if (const auto* padding = dynamic_cast<const Padding*>(&view)) {
        const Insets i = insetsOf(*padding);
        const Size inner = node.children.empty()
                               ? Size{}
                               : sizeOf(node.children[0], SizeOffer{less(p.width, i.left + i.right),
                                                                    less(p.height, i.top + i.bottom)});
        return Size{inner.width + i.left + i.right, inner.height + i.top + i.bottom};
    }
    if (const auto* f = dynamic_cast<const Frame*>(&view)) {
        const auto& l = f->limits;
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
    if (dynamic_cast<const Background*>(&view))
        return node.children.size() == 2 ? sizeOf(node.children[1], p) : Size{};
    if (dynamic_cast<const VStack*>(&view)) return planStack(node, p, true).size;
    if (dynamic_cast<const HStack*>(&view)) return planStack(node, p, false).size;
    if (dynamic_cast<const GroupBox*>(&view) && node.children.size() == 2) {
        const double in = 2 * GroupBox::kInset;
        const Size label = sizeOf(node.children[0], SizeOffer{p.width, std::nullopt});
        const Size content =
            sizeOf(node.children[1],
                   SizeOffer{less(p.width, in), less(p.height, label.height + kGroupLabelGap + in)});
        return Size{std::max(label.width, content.width + in),
                    label.height + kGroupLabelGap + content.height + in};
    }
    if (const auto* control = dynamic_cast<const Control*>(&view)) {
        const std::optional<Size> label =
            node.children.empty()
                ? std::nullopt
                : std::optional(sizeOf(node.children[0], labelOffer(view, node.buttonStyle, p)));
        if (dynamic_cast<const Button*>(control) && !hasBezel(view, node.buttonStyle))
            return label.value_or(Size{});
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
    for (const auto& child : node.children) {
        const Size c = sizeOf(child, p);
        s = Size{std::max(s.width, c.width), std::max(s.height, c.height)};
    }
    return s;
}

HostingView::StackPlan HostingView::planStack(const Node& node, SizeOffer p, bool vertical) const {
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
            least[i] = plan.lengths[i] = spacer->minLength;
            most[i] = kUnbounded;
        } else {
            const Size ideal = sizeOf(child, offer(std::nullopt, crossOffer));
            plan.lengths[i] = along(ideal);
            least[i] = std::min(plan.lengths[i], along(sizeOf(child, offer(0.0, crossOffer))));
            most[i] = std::max(plan.lengths[i], along(sizeOf(child, offer(kUnbounded, crossOffer))));
            // A child that takes no room at all is left out of the spacing.
            if (ideal.width <= 0 && ideal.height <= 0 && most[i] <= 0) continue;
        }
        if (previous) plan.gaps[i] = spacingBetween(*previous->view, *child.view, vertical);
        gaps += plan.gaps[i];
        previous = &child;
    }
    if (alongOffer) {
        // The least flexible child is offered its share first; what it leaves goes on.
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return most[a] - least[a] < most[b] - least[b];
        });
        double remaining = std::max(0.0, *alongOffer - gaps);
        std::size_t left = n;
        for (const std::size_t i : order) {
            const double share = remaining / double(left--);
            const double flexible = most[i] - least[i];
            plan.lengths[i] = flexible > 0.5 ? std::clamp(share, least[i], most[i]) : plan.lengths[i];
            remaining = std::max(0.0, remaining - plan.lengths[i]);
        }
    }
    double total = gaps, widest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        total += plan.lengths[i];
        if (!dynamic_cast<const Spacer*>(node.children[i].view.get()))
            widest = std::max(widest, across(sizeOf(node.children[i], offer(plan.lengths[i], crossOffer))));
    }
    plan.size = vertical ? Size{widest, total} : Size{total, widest};
    return plan;
}

namespace {

// True when something in the tree has a size of its own: a text, a symbol, a control, a
// spacer's minimum or a frame's fixed length.
template <class Node>
bool hasOwnSize(const Node& node) {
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
    return tree_ && hasOwnSize(*tree_) ? sizeOf(*tree_, SizeOffer{}) : Size{};
}

// ---- Placement ----

void HostingView::layout() {
    if (!tree_) return;
    const Size bounds = frame.size;
    const Size size = sizeOf(*tree_, SizeOffer{bounds.width, bounds.height});
    contentHeight_ = size.height;
    scroll_ = std::clamp(scroll_, 0.0, maximumScrollOffset());
    const double top = size.height > bounds.height ? 0 : (bounds.height - size.height) / 2;
    place(*tree_, Rect{(bounds.width - size.width) / 2, top, size.width, size.height});
}

double HostingView::maximumScrollOffset() const { return std::max(0.0, contentHeight_ - frame.height()); }

void HostingView::scrollWheel(double deltaY) {
    const double next = std::clamp(scroll_ + deltaY, 0.0, maximumScrollOffset());
    if (next == scroll_) return;
    scroll_ = next;
    layout();
}

void HostingView::place(Node& node, const Rect& rect) {
    node.rect = rect;
    const View& view = *node.view;
    if (node.platformView) {
        const auto* representable = dynamic_cast<const ViewRepresentable*>(&view);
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
        for (auto& child : node.children)
            place(child, Rect{rect.minX() + i.left, rect.minY() + i.top,
                              std::max(0.0, rect.width() - i.left - i.right),
                              std::max(0.0, rect.height() - i.top - i.bottom)});
        return;
    }
    if (const auto* f = dynamic_cast<const Frame*>(&view)) {
        for (auto& child : node.children) place(child, aligned(rect, sizeOf(child, offered), f->alignment));
        return;
    }
    if (dynamic_cast<const Background*>(&view) && node.children.size() == 2) {
        place(node.children[1], rect);
        place(node.children[0], rect);
        return;
    }
    const auto* vstack = dynamic_cast<const VStack*>(&view);
    const auto* hstack = dynamic_cast<const HStack*>(&view);
    if (vstack || hstack) {
        const bool vertical = vstack != nullptr;
        const StackPlan plan = planStack(node, offered, vertical);
        double at = vertical ? rect.minY() : rect.minX();
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            Node& child = node.children[i];
            at += plan.gaps[i];
            const double length = plan.lengths[i];
            if (vertical) {
                const Size s = sizeOf(child, SizeOffer{rect.width(), length});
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
        const Size label = sizeOf(node.children[0], SizeOffer{rect.width(), std::nullopt});
        place(node.children[0],
              Rect{rect.minX(), rect.minY(), std::min(label.width, rect.width()), label.height});
        const double top = rect.minY() + label.height + kGroupLabelGap, in = GroupBox::kInset;
        place(node.children[1], Rect{rect.minX() + in, top + in, std::max(0.0, rect.width() - 2 * in),
                                     std::max(0.0, rect.maxY() - top - 2 * in)});
        return;
    }
    if (dynamic_cast<const Control*>(&view)) {
        if (node.children.empty()) return;
        Node& label = node.children[0];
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
    for (auto& child : node.children) place(child, aligned(rect, sizeOf(child, offered), Alignment::Center));
}

// ---- Drawing ----

void HostingView::drawContent(BitmapContext& context, const Rect& rect, double scale) const {
    if (!tree_) return;
    Canvas canvas(context, rect, scale, scroll_);
    paint(*tree_, canvas);
    if (maximumScrollOffset() > 0) {
        // Where the visible part lies in the whole content.
        if (cairo_t* cr = canvas.cr()) {
            const double h = frame.height(), thumb = std::max(20.0, h * h / contentHeight_);
            const double y = scroll_ + (h - thumb) * scroll_ / maximumScrollOffset();
            fillRoundedRect(cr, Rect{frame.width() - 8, y + 2, 5, thumb - 4}, 2.5, kScrollThumb);
        }
    }
    canvas.flush();
}

void HostingView::paint(const Node& node, Canvas& canvas) const {
    const View& view = *node.view;
    const Rect& r = node.rect;
    if (const auto* clip = dynamic_cast<const ClipShape*>(&view)) {
        cairo_t* cr = canvas.cr();
        if (!cr) return;
        cairo_save(cr);
        cairo_new_path(cr);
        roundedRectPath(cr, r, std::min(clip->shape.cornerSize.width, clip->shape.cornerSize.height));
        cairo_clip(cr);
        for (const auto& child : node.children) paint(child, canvas);
        cairo_restore(cr);
        return;
    }
    if (node.placedLayout) {
        if (cairo_t* cr = canvas.cr()) node.placedLayout->draw(cr, r.origin, node.color);
        return;
    }
    if (const auto* symbol = dynamic_cast<const SystemImage*>(&view)) {
        const double side = std::min(r.width(), r.height());
        if (cairo_t* cr = canvas.cr(); cr && side > 0)
            drawSymbol(cr, symbol->name, Rect{r.midX() - side / 2, r.midY() - side / 2, side, side},
                       node.color);
        return;
    }
    if (node.platformView) {
        if (node.platformView->paintsWithHost()) {
            if (cairo_t* cr = canvas.cr()) node.platformView->paint(cr, r);
        } else {
            canvas.flush();
            drawSubview(*node.platformView, canvas.context, canvas.pixels, canvas.scale);
        }
    }
    if (dynamic_cast<const GroupBox*>(&view) && node.children.size() == 2) {
        paint(node.children[0], canvas);
        const Rect& label = node.children[0].rect;
        const Rect box{r.minX(), label.maxY() + kGroupLabelGap, r.width(),
                       std::max(0.0, r.maxY() - label.maxY() - kGroupLabelGap)};
        if (cairo_t* cr = canvas.cr()) {
            fillRoundedRect(cr, box, 6, kGroupFill);
            strokeRoundedRect(cr, box, 6, kGroupEdge, 1);
        }
        paint(node.children[1], canvas);
        return;
    }
    for (const auto& child : node.children) paint(child, canvas);
}

const HostingView::Node* HostingView::find(const Node& node, const View& view) const {
    if (node.view.get() == &view) return &node;
    for (const auto& child : node.children)
        if (const Node* found = find(child, view)) return found;
    return nullptr;
}

PlatformViewRef HostingView::platformViewFor(const View& view) const {
    const Node* node = tree_ ? find(*tree_, view) : nullptr;
    if (!node) return nullptr;
    const auto it = made_.find(node->path);
    return it == made_.end() ? nullptr : it->second;
}

}  // namespace platform::ui
