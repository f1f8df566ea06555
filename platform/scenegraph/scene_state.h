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
    // Notes what `view` is made from now, in place of what was noted before (keeping the
    // memory). `hold` keeps what it names alive (for the state of a draw); a state noted to
    // be compared with a held one need not hold anything: whatever it names that the held
    // state names too is the same thing, as the held state keeps it alive.
    void note(const SceneView& view, bool hold);
    bool sameAs(const SceneState& other) const {
        return numbers_ == other.numbers_ && things_ == other.things_;
    }

    // Numbers are kept as their bits: a number that is not a number equals itself.
    void add(double v);
    template <class T>
    void add(const std::shared_ptr<T>& thing) {
        things_.push_back(thing.get());
        if (hold_) held_.push_back(thing);
    }

private:
    bool hold_ = false;
    std::vector<std::uint64_t> numbers_;
    std::vector<const void*> things_;
    std::vector<std::shared_ptr<const void>> held_;
};

}  // namespace platform
