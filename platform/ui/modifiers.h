/*
 * Declares the view modifiers, each wrapping one content view with plain settings (edges, lengths,
 * a shape, size limits, an alignment), and the free functions that build them as ViewRefs. Edges
 * and safe-area regions are bit sets combined with `|`. Of these modifiers, only EnvironmentWriter
 * overrides adjustEnvironment, changing values in place for its subtree. Background overrides
 * children() so that its background is listed alongside its content.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

// Edge sets.
namespace Edges {
// Each edge is its own bit, so a set such as Top | Bottom is 5 and All is 15.
inline constexpr unsigned Top = 1u << 0;
inline constexpr unsigned Leading = 1u << 1;
inline constexpr unsigned Bottom = 1u << 2;
inline constexpr unsigned Trailing = 1u << 3;
inline constexpr unsigned All = Top | Leading | Bottom | Trailing;
}  // namespace Edges

// Safe-area regions.
namespace SafeAreaRegions {
// Regions combine the same way: All is 3, both the container and the keyboard.
inline constexpr unsigned Container = 1u << 0;
inline constexpr unsigned Keyboard = 1u << 1;
inline constexpr unsigned All = Container | Keyboard;
}  // namespace SafeAreaRegions

enum class Alignment {
    Center,
    Leading,
    Trailing,
    Top,
    Bottom,
    TopLeading,
    TopTrailing,
    BottomLeading,
    BottomTrailing
};
enum class RoundedCornerStyle { Circular, Continuous };

struct RoundedRectangle {
    Size cornerSize{};
    RoundedCornerStyle style = RoundedCornerStyle::Circular;
    friend bool operator==(const RoundedRectangle&, const RoundedRectangle&) = default;
};

// The room the platform leaves around a view when no length is given.
inline constexpr double kDefaultPadding = 16;

// A view that wraps one content view.
class ModifiedView : public View {
public:
    explicit ModifiedView(ViewRef content) : content_(std::move(content)) {}
    const ViewRef& content() const { return content_; }
    // The content is the only child; a modifier that shows more overrides this.
    std::vector<ViewRef> children() const override { return {content_}; }

private:
    ViewRef content_;
};

class Padding final : public ModifiedView {
public:
    // `edges` is an Edges bit set naming the sides that `length` applies to.
    Padding(ViewRef content, unsigned edges, double length)
        : ModifiedView(std::move(content)), edges(edges), length(length) {}
    const unsigned edges;
    const double length;
};

class ClipShape final : public ModifiedView {
public:
    // The shape is held by value, and RoundedRectangle compares member by member, so two clips
    // with equal corner size and style compare equal.
    ClipShape(ViewRef content, RoundedRectangle shape) : ModifiedView(std::move(content)), shape(shape) {}
    const RoundedRectangle shape;
};

class IgnoresSafeArea final : public ModifiedView {
public:
    // Two independent masks: `regions` takes SafeAreaRegions bits and `edges` takes Edges bits.
    IgnoresSafeArea(ViewRef content, unsigned regions, unsigned edges)
        : ModifiedView(std::move(content)), regions(regions), edges(edges) {}
    const unsigned regions;
    const unsigned edges;
};

// Proposes a size to its content: a fixed width or height, or a largest one (infinity: as
// large as the container).
class Frame final : public ModifiedView {
public:
    struct Limits {
        // Each limit is empty unless given, so Limits{.width = 100} fixes the width alone and
        // leaves the other three unset.
        std::optional<double> width{}, height{}, maxWidth{}, maxHeight{};
    };
    Frame(ViewRef content, Limits limits, Alignment alignment)
        : ModifiedView(std::move(content)), limits(limits), alignment(alignment) {}
    const Limits limits;
    const Alignment alignment;
};

// Writes one environment value for the content and everything inside it.
class EnvironmentWriter final : public ModifiedView {
public:
    EnvironmentWriter(ViewRef content, std::function<void(EnvironmentValues&)> write)
        : ModifiedView(std::move(content)), write_(std::move(write)) {}
    // `write_` changes the given values in place. It must hold a callable, since calling an empty
    // std::function throws std::bad_function_call.
    void adjustEnvironment(EnvironmentValues& environment) const override { write_(environment); }

private:
    std::function<void(EnvironmentValues&)> write_;
};

// Shows `background` behind the content; the background does not see the environment
// that the content's own modifiers write.
class Background final : public ModifiedView {
public:
    Background(ViewRef content, ViewRef background, Alignment alignment)
        : ModifiedView(std::move(content)), background(std::move(background)), alignment(alignment) {}
    // The background comes before the content, so a walk of the children in order meets the
    // background first.
    std::vector<ViewRef> children() const override { return {background, content()}; }
    const ViewRef background;
    const Alignment alignment;
};

// `length` comes before `edges`, so padding(v, 8) pads all four sides by 8.
inline ViewRef padding(ViewRef content, double length, unsigned edges = Edges::All) {
    return std::make_shared<Padding>(std::move(content), edges, length);
}
inline ViewRef frame(ViewRef content, Frame::Limits limits, Alignment alignment = Alignment::Center) {
    return std::make_shared<Frame>(std::move(content), limits, alignment);
}
inline ViewRef clipShape(ViewRef content, RoundedRectangle shape) {
    return std::make_shared<ClipShape>(std::move(content), shape);
}
inline ViewRef ignoresSafeArea(ViewRef content, unsigned regions = SafeAreaRegions::All,
                               unsigned edges = Edges::All) {
    return std::make_shared<IgnoresSafeArea>(std::move(content), regions, edges);
}
// The value is captured by copy in the lambda, so each write sets the same value into Key's slot.
template <class Key>
ViewRef environment(ViewRef content, typename Key::Value value) {
    return std::make_shared<EnvironmentWriter>(
        std::move(content), [value](EnvironmentValues& env) { env.template set<Key>(value); });
}
inline ViewRef background(ViewRef content, ViewRef background, Alignment alignment = Alignment::Center) {
    return std::make_shared<Background>(std::move(content), std::move(background), alignment);
}

}  // namespace platform::ui
