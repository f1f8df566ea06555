// The window preview: the chosen window cut out of the recorder's last frame of its display,
// scaled down to what the cards need, with its average colour.
#include <cmath>
#include <memory>

#include "platform/base/clock.h"
#include "platform/base/output.h"
#include "platform/imaging/area_average.h"
#include "platform/imaging/crop.h"
#include "platform/imaging/imaging_context.h"
#include "platform/platform.h"
#include "platform/runloop/task.h"
#include "src/app/store_view.h"
#include "src/capture/screen_recorder.h"
#include "src/config/general_funcs.h"
#include "src/engine/displays_manager.h"
#include "src/engine/trace_text.h"
#include "src/windowmodel/app_window.h"
#include "src/windowmodel/window_entry.h"

namespace vantorel {

namespace {

// A crop whose width plus height exceeds this many strip depths is scaled down.
constexpr double kSidesPerStripDepth = 2.5;
// Rendered previews this wide or wider are dropped.
constexpr int kPreviewWidthLimit = 16384;

platform::Task<> previewTask(std::shared_ptr<Display> display, platform::Dictionary bounds,
                             std::shared_ptr<Display::AppWindows::Window> win) {
    Display::updateWindowPreview(display, bounds, win);
    co_return;
}

const ScreenRecorder* recorderOf(const DisplaysManager& manager) {
    if (!manager.contentView) return nullptr;
    const auto& store = manager.contentView->store();
    return store ? store->screenRecorder.get() : nullptr;
}

// Whether the window's pixels in `cut` are still those the last preview was made from: the
// frames since then said where they changed, and none of that touches the cut.
bool previewStillShows(const Display::AppWindowsWindow& win, const ScreenRecorder& recorder,
                       const platform::Rect& cut, double depth) {
    const auto& source = win.previewSource;
    if (!win.lastPreview || !source || source->frame == 0 || !(source->cut == cut) || source->depth != depth)
        return false;
    const auto changed = recorder.frameChanges.changedSince(source->frame);
    if (!changed) return false;
    const platform::PixelBox box{int(std::floor(cut.minX())), int(std::floor(cut.minY())),
                                 int(std::ceil(cut.maxX())), int(std::ceil(cut.maxY()))};
    for (const platform::PixelBox& b : *changed)
        if (!b.intersect(box).empty()) return false;
    return true;
}

}  // namespace

void Display::scheduleWindowPreview(const std::shared_ptr<Display>& display,
                                    const platform::Dictionary& bounds,
                                    const std::shared_ptr<AppWindowsWindow>& win) {
    platform::spawn(previewTask(display, bounds, win));
}

void Display::updateWindowPreview(const std::shared_ptr<Display>& display, const platform::Dictionary& bounds,
                                  const std::shared_ptr<AppWindowsWindow>& win) {
    using namespace window_keys;
    const auto owner = display->manager.lock();
    if (!owner) return;
    const ScreenRecorder* recorder = recorderOf(*owner);
    const auto frame = recorder ? recorder->lastFrame : std::nullopt;
    // Only a frame of this very display will do.
    if (!frame || !frame->displayID || *frame->displayID != displayID(*display->screen)) return;
    const platform::ImageRef image = frame->pixelBuffer ? frame->pixelBuffer->image() : nullptr;
    if (!image) return;
    const platform::Rect extent = image->extent();
    const platform::Rect& points = display->frame;

    const double s = extent.width() / points.width();
    display->scaleCapture = s;

    // The window list counts y downwards from the top of the primary screen; the frame
    // counts pixels upwards from the bottom of this display. The window's bottom edge in
    // global points is the primary screen's height less the window's bottom in the list,
    // whatever the heights of the two screens; window list and frame agree on every
    // display, so no menu-bar term is added.
    const auto height = wholeNumber(bounds, kHeight);
    const auto top = wholeNumber(bounds, kY);
    const auto flip = primaryScreenHeight();
    if (!height || !top || !flip) return;
    const double h = static_cast<double>(*height);
    const double yF = *flip - (static_cast<double>(*top) + h) - points.minY();
    const auto width = wholeNumber(bounds, kWidth);
    if (!width) return;
    const double w = static_cast<double>(*width);
    win->widthHeightRatio = w / h;
    const auto left = wholeNumber(bounds, kX);
    if (!left) return;
    const double x = static_cast<double>(*left);

    const platform::Rect rect{s * (x - points.minX()), s * yF, s * w, s * h};
    platform::printLine("capturing rect " + traceRect(rect) + " " + win->appTitle + " " +
                        traceNumber(win->avgTime));
    // The extent is its own mirror image, so the centre test holds in either vertical sense.
    if (!extent.contains(platform::Point{rect.midX(), rect.midY()})) {
        platform::printLine("cii.extent " + traceRect(extent));
        return;
    }

    // The image's rows run from the top: mirror the rectangle to cut it.
    const platform::Rect cut{rect.minX(), extent.minY() + extent.maxY() - rect.maxY(), rect.width(),
                             rect.height()};
    const platform::FrameChange* change = image->change();
    if (change && previewStillShows(*win, *recorder, cut, display->overscreenSize)) {
        // Nothing of the window changed since: the preview stands, taken from this frame.
        win->previewSource->frame = change->frame;
        win->lastShotTime = platform::Date{platform::current().clock->secondsSince1970()};
        return;
    }
    platform::ImageRef crop = platform::crop(image, cut);
    if (!crop) return;
    const double r =
        display->overscreenSize / ((crop->extent().width() + crop->extent().height()) / kSidesPerStripDepth);
    if (r < 1.0) {
        crop = GeneralFuncs::LanczosScale(crop, r);
        if (!crop) return;
    }
    const platform::ImageRef rendered = GeneralFuncs::SharedCIContext().render(crop, crop->extent());
    if (!rendered || rendered->width() >= kPreviewWidthLimit) return;

    win->lastPreview = rendered;
    win->lastShotTime = platform::Date{platform::current().clock->secondsSince1970()};
    win->lastRect = platform::Rect{x, static_cast<double>(*top), w, h};
    win->previewSource =
        AppWindowsWindow::PreviewSource{change ? change->frame : 0, cut, display->overscreenSize};
    // The mean of the premultiplied pixels, one byte a component, as the colour's components.
    if (const auto mean = platform::areaAverage(crop))
        win->avgPixel =
            platform::Color::rgba(mean->r / 255.0, mean->g / 255.0, mean->b / 255.0, mean->a / 255.0);
    // The average needs no rendering context of its own here, so there are no cached
    // resources of contextAvgColor to release.
    display->previewUpdated = true;
}

}  // namespace vantorel
