#pragma once

#include <memory>
#include <string>

#include "platform/base/geometry.h"
#include "platform/scenegraph/node.h"
#include "src/scene/capture_preview.h"
#include "src/windowmodel/app_window.h"

namespace vantorel {

// One card of the strip: the last snapshot of one window (or the icon card's tile), a title
// label in its lower left corner, and a glow that follows the pointer.
class CapturePreview::CaptureView::WindowPlane : public CapturePreview::CaptureView::Plane {
public:
    using Window = Display::AppWindows::Window;

    // A card of 1 by 1 with rounded corners of 5 points and a clear white emission.
    WindowPlane(const std::shared_ptr<AppNode>& app, std::shared_ptr<Window> win, CaptureView& view);
    virtual ~WindowPlane() = default;

    // Rebuilds the title label for the card's current size.
    virtual void updateTitle();
    // The card's rectangle in scene coordinates: positions summed up to the root, no
    // rotation or scale.
    virtual platform::Rect worldRect() const;
    // Puts the window's snapshot on the card; a window in use raises the resting glow.
    virtual void updatePreview();

    // `text` broken after the first break character (space - | : /) from the n-th character
    // of a line on, and at the latest after its (n + 7)-th; each break is a line feed.
    // Characters are counted as a reader sees them, never cut inside one.
    static std::string wrapText(const std::string& text, int lineLength);
    // Resolves the titles' font and lays out and draws one title, so that the first strip finds the
    // font and the text machinery ready instead of loading them while it slides in.
    static void prepareTitles();

    std::weak_ptr<AppNode> app;
    const std::shared_ptr<Window> win;
    CaptureView& view;
    platform::NodeRef textNode;
    double minAlpha = 0;
    double emissionAlpha = 0;
};

}  // namespace vantorel
