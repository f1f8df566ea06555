#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "src/scene/scene.h"

namespace vantorel {

class Display;

// The preview component: a small value whose copies share one scene view and one set of
// cells (the current display, and the camera position past the edge).
//
// For now it holds what the display engine drives: the display the scene shows, the camera
// moves past an edge, the per-tick update and the strip rebuild of the scene view, and the
// scene's background. The content layer, the strip itself and the renderer come with the
// scene.
class CapturePreview {
public:
    // The scene view of the preview.
    class CaptureView {
    public:
        // One per-tick update of the scene (hover, drag, card offsets).
        void update() { ++updates; }
        // Rebuilds the strip of cards for `display`.
        void loadApps(const std::shared_ptr<Display>& display);

        // The scene this view shows; may be absent.
        std::shared_ptr<Scene> scene = std::make_shared<Scene>();

        std::uint64_t updates = 0;
        std::vector<std::weak_ptr<Display>> stripsLoaded;
    };

    struct CameraMove {
        int side = -1;
        double points = 0;
        friend bool operator==(const CameraMove&, const CameraMove&) = default;
    };

    CapturePreview();

    // Makes `display` the display the scene shows.
    void updateDisplay(const std::shared_ptr<Display>& display);
    // Slides the camera past `side` by `points`; 0 brings it back.
    void moveCamera(int side, double points);

    std::shared_ptr<Display> currentDisplay() const { return cells_->display; }
    const std::vector<CameraMove>& cameraMoves() const { return cells_->moves; }

    // Shared by every copy.
    std::shared_ptr<CaptureView> captureView;

private:
    struct Cells {
        std::shared_ptr<Display> display;
        std::vector<CameraMove> moves;
    };
    std::shared_ptr<Cells> cells_;
};

}  // namespace vantorel
