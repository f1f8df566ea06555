#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/geometry.h"
#include "platform/imaging/image.h"
#include "platform/runloop/run_loop.h"
#include "platform/scenegraph/layer.h"
#include "platform/scenegraph/node.h"
#include "platform/scenegraph/plane.h"
#include "platform/scenegraph/scene_view.h"
#include "platform/ui/view.h"
#include "src/capture/captured_frame.h"
#include "src/engine/display.h"
#include "src/windowmodel/ordering.h"

namespace vantorel {

class ScreenRecorder;

// The preview component: a small value whose copies share one scene view and one set of
// cells (content layer, current display, current frame, frame counter). As a view it shows
// that scene view, which sizes itself to the display it shows.
class CapturePreview final : public platform::ui::ViewRepresentable {
public:
    // The scene view of the preview: the live screen plane, the camera that slides past the
    // edge and the container of the strip.
    class CaptureView : public platform::SceneView {
    public:
        class AppNode;
        class WindowPlane;
        using Strip = std::vector<std::pair<std::string, std::shared_ptr<AppNode>>>;

        // A plane paired with its node.
        struct Plane {
            std::shared_ptr<platform::Plane> geometry;
            platform::NodeRef node;
        };

        // Builds the view, its first scene and its reset timer.
        static std::shared_ptr<CaptureView> make();
        ~CaptureView() override;

        // Scene units per point: the frame height in points of the current display, else of
        // the main screen, else 1000.
        double screenHeight() const;

        // Shows `layer` on the screen plane.
        void setCaptureLayer(const platform::LayerRef& layer);
        // A new scene: screen plane, camera at (0, 0, 7.15), empty strip container.
        void setupScene();
        // The periodic rebuild; skipped without a display or while its strip is out.
        void resetScene();
        // Places the groups along the edge and the container beyond it; the strip's length
        // in scene units. With `smooth` each group moves half-way to its place.
        double layoutApps(bool smooth);
        // Throws the group's application out of the strip and, with `destroy`, out of the
        // display's records.
        void removeApp(const std::shared_ptr<AppNode>& group, bool destroy);
        // Takes every group out of the scene and empties the strip.
        void clearApps();
        // Rebuilds the strip of cards for `display`.
        void loadApps(const std::shared_ptr<Display>& display);
        // One per-tick update of the scene (hover, drag, card offsets) at `mouse`, the
        // pointer location (global points) that the tick read: the tick and the scene go by
        // one reading, so a tick costs one round trip.
        void update(platform::Point mouse);
        // Sets every window card's picture to black (the strip closed a while ago).
        void blackenCards();

        // The pointer (global points) in the scene: its x and y at the screen plane.
        platform::Point scenePoint(platform::Point mouse) const;
        // The group's first card under `point` (scene units); null when none is.
        static std::shared_ptr<WindowPlane> cardUnder(const AppNode& group, platform::Point point);
        // The key of a group in the strip.
        static std::string stripKey(const AppNode& group);

        // A press and a release of the left button over the view.
        void mouseDown() override;
        void mouseUp() override;

        std::shared_ptr<Display> curDisplay;
        platform::LayerRef captureLayer;
        platform::TimePoint clickStartTime;
        platform::Point clickStartedHere;
        std::shared_ptr<AppNode> clickedOnApp;
        bool draggedClickedApp = false;
        std::shared_ptr<Plane> planeScreen;
        platform::NodeRef nodeApps;
        std::optional<Ordering<Display::AppWindows>> orderedApps;
        std::optional<Strip> listApp;
        std::int64_t side = 0;
        bool sideVertical = false;
        std::int64_t sidePair = 0;
        double onePixel = 0;

    private:
        CaptureView();
        platform::TimerRef resetTimer_;
    };

    // Built by the screen recorder (a back-link: the recorder outlives the component).
    explicit CapturePreview(ScreenRecorder* recorder = nullptr);

    platform::ui::PlatformViewRef makeView(const platform::ui::RepresentableContext&) const override {
        return captureView;
    }
    void updateView(platform::ui::PlatformView&, const platform::ui::RepresentableContext&) const override {}
    bool keepsOwnFrame() const override { return true; }

    // Makes `display` the display the scene shows and queues its set-up.
    void updateDisplay(const std::shared_ptr<Display>& display);
    // The queued set-up of the content layer, the view's frame and the scene for `display`.
    void setupDisplayLayer(const std::shared_ptr<Display>& display);
    // Shows `frame` on the screen plane (every fifth frame while no side is active).
    void updateFrame(const CapturedFrame& frame);
    // Slides the camera past `side` by `points`; 0 brings it back.
    void moveCamera(int side, double points);

    // The camera's position; absent without a point of view.
    std::optional<platform::Vector3> cameraPosition() const;
    // What the scene view shows, at the backing scale of the current display (else of the
    // main screen, else 1).
    platform::ImageRef renderSnapshot() const;

    const platform::LayerRef& contentLayer() const { return cells_->contentLayer; }
    const std::shared_ptr<Display>& curDisplay() const { return cells_->curDisplay; }
    const std::optional<CapturedFrame>& curFrame() const { return cells_->curFrame; }
    std::int64_t updateFrameCycle() const { return cells_->updateFrameCycle; }

    ScreenRecorder* screenRecorder = nullptr;
    // Shared by every copy.
    std::shared_ptr<CaptureView> captureView;

private:
    struct Cells {
        platform::LayerRef contentLayer = std::make_shared<platform::Layer>();
        std::shared_ptr<Display> curDisplay;
        std::optional<CapturedFrame> curFrame;
        std::int64_t updateFrameCycle = 0;
    };
    std::shared_ptr<Cells> cells_;
};

}  // namespace vantorel
