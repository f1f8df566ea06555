#include "platform/ui/hosting_view.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <typeinfo>
#include <vector>

#include "platform/imaging/bitmap_context.h"
#include "platform/runloop/run_loop.h"
#include "platform/scenegraph/font.h"
#include "platform/ui/actions.h"
#include "platform/ui/composed_view.h"
#include "platform/ui/control.h"
#include "platform/ui/group_box.h"
#include "platform/ui/modifiers.h"
#include "platform/ui/stack.h"
#include "platform/ui/style_modifiers.h"
#include "platform/ui/system_image.h"

namespace platform::ui {

namespace {

// The point size of a text style.
double textSize(Font style) {
    switch (style) {
        case Font::Caption:
        case Font::Footnote:
            return 10;
        case Font::Body:
        case Font::Headline:
            break;
    }
    return 13;
}

// The sans-serif face texts are drawn in, one per size; null when none is installed.
FontRef textFont(double size) {
    static std::map<double, FontRef> fonts;
    auto it = fonts.find(size);
    if (it == fonts.end()) it = fonts.emplace(size, platform::Font::named("Arial", size)).first;
    return it->second;
}

// White coverage turned into `color` (premultiplied).
ImageRef tintCoverage(const platform::Image& coverage, const Color& color) {
    const int w = coverage.width(), h = coverage.height();
    std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = coverage.row(y);
        std::uint8_t* dst = pixels.data() + std::size_t(y) * std::size_t(w) * 4;
        for (int x = 0; x < w; ++x, src += 4, dst += 4) {
            const double a = src[3] / 255.0 * color.alpha;
            dst[0] = std::uint8_t(std::lround(color.red * a * 255));
            dst[1] = std::uint8_t(std::lround(color.green * a * 255));
            dst[2] = std::uint8_t(std::lround(color.blue * a * 255));
            dst[3] = std::uint8_t(std::lround(a * 255));
        }
    }
    return platform::Image::fromPixels(w, h, std::size_t(w) * 4, std::move(pixels));
}

// The height a text line takes in a stack (an empty text takes none), and the width a
// character takes.
constexpr double kTextLineHeight = 16;
constexpr double kTextCharacterWidth = 7;

bool isFixedHeight(const View& view) { return dynamic_cast<const Text*>(&view) != nullptr; }

double fixedHeight(const View& view) {
    const auto* text = dynamic_cast<const Text*>(&view);
    return text && !text->text().empty() ? kTextLineHeight : 0;
}

struct Insets {
    double left, right, top, bottom;
};

Insets insetsOf(const Padding& p) {
    return Insets{(p.edges & Edges::Leading) ? p.length : 0, (p.edges & Edges::Trailing) ? p.length : 0,
                  (p.edges & Edges::Top) ? p.length : 0, (p.edges & Edges::Bottom) ? p.length : 0};
}

Rect inset(const Rect& r, const Padding& p) {
    const Insets i = insetsOf(p);
    return Rect{r.minX() + i.left, r.minY() + i.bottom, std::max(0.0, r.width() - i.left - i.right),
                std::max(0.0, r.height() - i.top - i.bottom)};
}

// The rectangle a frame modifier gives its content inside `r`, centred.
Rect framed(const Rect& r, const Frame::Limits& l) {
    double w = l.width.value_or(r.width());
    double h = l.height.value_or(r.height());
    if (l.maxWidth) w = std::min(w, *l.maxWidth);
    if (l.maxHeight) h = std::min(h, *l.maxHeight);
    return Rect{r.midX() - w / 2, r.midY() - h / 2, w, h};
}

}  // namespace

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
    tree_ = rootView_ ? resolve(rootView_, "0", EnvironmentValues{}, actions) : Node{};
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
    Node node{view, path + ":" + typeid(*view).name(), {}};
    if (dynamic_cast<const Text*>(view.get())) {
        node.textColor = inherited.get<ForegroundColorKey>().value_or(Color::black());
        node.textSize = textSize(inherited.get<FontKey>());
    }
    seen_.insert(node.path);
    if (const auto* representable = dynamic_cast<const ViewRepresentable*>(view.get())) {
        const RepresentableContext context{inherited};
        auto& made = made_[node.path];
        if (!made) {
            made = representable->makeView(context);
            if (made) addSubview(made);
        }
        if (made) representable->updateView(*made, context);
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

void HostingView::layout() {
    texts_.clear();
    if (tree_.view) layoutNode(tree_, Rect{Point{0, 0}, frame.size});
}

void HostingView::layoutNode(const Node& node, const Rect& rect) {
    const View& view = *node.view;
    if (const auto* text = dynamic_cast<const Text*>(&view); text && !text->text().empty())
        texts_.push_back(PlacedText{text->text(), rect, node.textColor, node.textSize});
    const auto* representable = dynamic_cast<const ViewRepresentable*>(&view);
    if (const auto it = made_.find(node.path); representable && it != made_.end() && it->second) {
        if (!representable->keepsOwnFrame()) it->second->frame = rect;
        it->second->layout();
    }
    if (const auto* padding = dynamic_cast<const Padding*>(&view)) {
        for (const auto& child : node.children) layoutNode(child, inset(rect, *padding));
        return;
    }
    if (const auto* f = dynamic_cast<const Frame*>(&view)) {
        for (const auto& child : node.children) layoutNode(child, framed(rect, f->limits));
        return;
    }
    if (dynamic_cast<const VStack*>(&view)) {
        layoutStack(node, rect, true);
        return;
    }
    if (dynamic_cast<const HStack*>(&view)) {
        layoutStack(node, rect, false);
        return;
    }
    if (dynamic_cast<const GroupBox*>(&view) && node.children.size() == 2) {
        // The label's line on top, the content below it, both inside the box's inset.
        const double in = GroupBox::kInset;
        const double labelHeight = measure(node.children[0]).value_or(Size{0, kTextLineHeight}).height;
        const Rect inner{rect.minX() + in, rect.minY() + in, std::max(0.0, rect.width() - 2 * in),
                         std::max(0.0, rect.height() - 2 * in)};
        layoutNode(node.children[0],
                   Rect{inner.minX(), inner.maxY() - labelHeight, inner.width(), labelHeight});
        layoutNode(node.children[1], Rect{inner.minX(), inner.minY(), inner.width(),
                                          std::max(0.0, inner.height() - labelHeight)});
        return;
    }
    for (const auto& child : node.children) layoutNode(child, rect);
}

void HostingView::layoutStack(const Node& node, const Rect& rect, bool vertical) {
    // Texts and children that ask for a length take it along the stack; spacers and
    // the children without a size share what is left, a spacer never less than its minimum.
    const auto along = [vertical](const Size& s) { return vertical ? s.height : s.width; };
    std::vector<std::optional<double>> fixed;
    double taken = 0;
    std::size_t flexible = 0;
    for (const auto& child : node.children) {
        std::optional<double> length;
        if (isFixedHeight(*child.view) && vertical)
            length = fixedHeight(*child.view);
        else if (!dynamic_cast<const Spacer*>(child.view.get()))
            if (const auto s = measure(child); s && along(*s) > 0) length = along(*s);
        if (length)
            taken += *length;
        else
            ++flexible;
        fixed.push_back(length);
    }
    const double room = vertical ? rect.height() : rect.width();
    const double share = flexible ? std::max(0.0, room - taken) / double(flexible) : 0;
    double top = rect.maxY();
    double left = rect.minX();
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const auto* spacer = dynamic_cast<const Spacer*>(node.children[i].view.get());
        const double length = fixed[i] ? *fixed[i] : std::max(share, spacer ? spacer->minLength : 0.0);
        if (vertical) {
            layoutNode(node.children[i], Rect{rect.minX(), top - length, rect.width(), length});
            top -= length;
        } else {
            layoutNode(node.children[i], Rect{left, rect.minY(), length, rect.height()});
            left += length;
        }
    }
}

void HostingView::drawOverSubviews(BitmapContext& context, const Rect& rect, double scale) const {
    for (const auto& t : texts_) {
        const FontRef font = textFont(t.size);
        if (!font) continue;
        const ImageRef coverage = font->draw(t.text, scale);
        if (!coverage) continue;
        // The coverage tinted with the text's colour, its line centred in its place.
        const ImageRef tinted = tintCoverage(*coverage, t.color);
        const double lineHeight = (font->ascent() - font->descent()) * scale;
        const double x = rect.minX() + t.rect.minX() * scale;
        const double y = rect.maxY() - t.rect.maxY() * scale + (t.rect.height() * scale - lineHeight) / 2;
        if (tinted) context.drawImage(*tinted, int(std::lround(x)), int(std::lround(y)));
    }
}

Size HostingView::fittingSize() const { return tree_.view ? measure(tree_).value_or(Size{}) : Size{}; }

std::optional<Size> HostingView::measure(const Node& node) {
    const View& view = *node.view;
    if (const auto* text = dynamic_cast<const Text*>(&view)) {
        if (text->text().empty()) return std::nullopt;
        return Size{kTextCharacterWidth * double(text->text().size()), kTextLineHeight};
    }
    if (dynamic_cast<const Background*>(&view))
        return node.children.size() == 2 ? measure(node.children[1]) : std::nullopt;
    if (dynamic_cast<const SystemImage*>(&view)) return Size{SystemImage::kSize, SystemImage::kSize};
    if (const auto* spacer = dynamic_cast<const Spacer*>(&view)) {
        if (spacer->minLength <= 0) return std::nullopt;
        return Size{spacer->minLength, spacer->minLength};
    }
    if (const auto* control = dynamic_cast<const Control*>(&view))
        return control->sizeFor(node.children.empty() ? std::nullopt : measure(node.children[0]));
    if (dynamic_cast<const GroupBox*>(&view) && node.children.size() == 2) {
        const Size label = measure(node.children[0]).value_or(Size{0, kTextLineHeight});
        const Size content = measure(node.children[1]).value_or(Size{});
        return Size{std::max(label.width, content.width) + 2 * GroupBox::kInset,
                    label.height + content.height + 2 * GroupBox::kInset};
    }
    std::optional<Size> inner;
    const bool stacked = dynamic_cast<const VStack*>(&view) != nullptr;
    const bool sideBySide = dynamic_cast<const HStack*>(&view) != nullptr;
    for (const auto& child : node.children) {
        const auto s = measure(child);
        if (!s) continue;
        if (!inner) {
            inner = *s;
            continue;
        }
        inner->width = sideBySide ? inner->width + s->width : std::max(inner->width, s->width);
        inner->height = stacked ? inner->height + s->height : std::max(inner->height, s->height);
    }
    if (const auto* f = dynamic_cast<const Frame*>(&view)) {
        if (!f->limits.width && !f->limits.height) return inner;
        const Size in = inner.value_or(Size{});
        return Size{f->limits.width.value_or(in.width), f->limits.height.value_or(in.height)};
    }
    if (const auto* p = dynamic_cast<const Padding*>(&view); p && inner) {
        const Insets i = insetsOf(*p);
        return Size{inner->width + i.left + i.right, inner->height + i.top + i.bottom};
    }
    return inner;
}

const HostingView::Node* HostingView::find(const Node& node, const View& view) const {
    if (node.view.get() == &view) return &node;
    for (const auto& child : node.children)
        if (const Node* found = find(child, view)) return found;
    return nullptr;
}

PlatformViewRef HostingView::platformViewFor(const View& view) const {
    const Node* node = tree_.view ? find(tree_, view) : nullptr;
    if (!node) return nullptr;
    const auto it = made_.find(node->path);
    return it == made_.end() ? nullptr : it->second;
}

}  // namespace platform::ui
