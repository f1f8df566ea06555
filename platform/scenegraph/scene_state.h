#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class SceneView;

// Everything a scene view's picture is made from, noted so that a later look can tell
// whether any of it changed without drawing: the view's size and colour, its camera and
// scene, every node's place, looks and geometry, and the pictures they show. The pictures,
// geometries and layers are held, so that a new one made where an old one was freed is never
// taken for it.
class SceneState {
public:
    SceneState() = default;
    explicit SceneState(const SceneView& view);

    friend bool operator==(const SceneState&, const SceneState&) = default;

    // Numbers are kept as their bits: a number that is not a number equals itself.
    void add(double v);
    void add(std::shared_ptr<const void> thing) { things_.push_back(std::move(thing)); }

private:
    std::vector<std::uint64_t> numbers_;
    std::vector<std::shared_ptr<const void>> things_;
};

}  // namespace platform
