// The desktop picture behind the scene: one blurred, downscaled picture for the whole
// program, loaded from the current display's desktop picture, with a built-in picture in
// its place when that cannot be used.

#include "src/engine/desktop_picture.h"

#include <string>

#include "platform/desktop/bundle.h"
#include "platform/desktop/workspace.h"
#include "platform/imaging/image_file.h"
#include "platform/imaging/imaging_context.h"
#include "platform/platform.h"
#include "platform/runloop/executor.h"
#include "src/config/general_funcs.h"
#include "src/engine/display.h"
#include "src/engine/displays_manager.h"
#include "src/scene/capture_preview.h"

namespace vantorel {

namespace {

constexpr const char* kSolidColors = "System/Library/Desktop%20Pictures/Solid%20Colors/";
constexpr const char* kWallpaperName = "wallpaper";
constexpr const char* kWallpaperExtension = "jpeg";
constexpr double kDownscale = 0.3;
constexpr double kBlurRadius = 20;
constexpr double kBackgroundScale = 0.8;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> builtinWallpaperPath() {
    return platform::current().bundle->pathForResource(kWallpaperName, kWallpaperExtension);
}

}  // namespace

std::optional<std::string> filePathOfURL(const std::string& url) {
    std::string rest;
    if (url.rfind("file://localhost/", 0) == 0)
        rest = url.substr(16);
    else if (url.rfind("file:///", 0) == 0)
        rest = url.substr(7);
    else
        return std::nullopt;
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && hexDigit(rest[i + 1]) >= 0 &&
            hexDigit(rest[i + 2]) >= 0) {
            path += static_cast<char>(hexDigit(rest[i + 1]) * 16 + hexDigit(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

DesktopPictureOutcome makeDesktopPicture(const DesktopPictureInput& input) {
    if (input.path) {
        // A large JPEG is decoded at the smallest size the downscale can still start from;
        // the factor then applies to the picture's own size, so the result is the same.
        const auto downscaled = [](platform::Size full) {
            return platform::Size{full.width * kDownscale * full.width / full.height,
                                  full.height * kDownscale};
        };
        platform::Size full;
        // A picture that cannot be read, downscaled or blurred (one so wide that the scale by
        // its aspect ratio passes the image size limit, for one) gives way to the built-in
        // picture.
        if (auto read = platform::readImage(*input.path, downscaled, &full)) {
            const double factor = kDownscale * full.height / read->extent().height();
            if (auto blurred = GeneralFuncs::GaussianBlur(
                    GeneralFuncs::LanczosScale(std::move(read), factor), kBlurRadius))
                return DesktopPictureOutcome{true, std::move(blurred), true};
        }
    }
    DesktopPictureOutcome outcome;
    platform::ImageRef picture;
    if (input.builtinPath) {
        // The built-in picture replaces the manager's picture, also when it cannot be read.
        picture = platform::readImage(*input.builtinPath);
        outcome.replacesPicture = true;
        outcome.picture = picture;
    } else {
        picture = input.previous;
    }
    if (!picture) return outcome;
    auto blurred = GeneralFuncs::GaussianBlur(std::move(picture), kBlurRadius);
    if (!blurred) return DesktopPictureOutcome{};  // the blur failed: nothing changes
    return DesktopPictureOutcome{true, std::move(blurred), true};
}

platform::Task<> Display::updateDesktopPicture() { return refreshDesktopPicture(shared_from_this()); }

platform::Task<> Display::refreshDesktopPicture(std::shared_ptr<Display> self) {
    auto& manager = self->manager;
    auto& screen = self->screen;
    auto& curDesktopUrl = self->curDesktopUrl;
    auto owner = manager.lock();
    if (!owner) co_return;

    std::optional<std::string> url = platform::current().workspace->desktopImageURL(*screen);
    if (url && url->find(kSolidColors) != std::string::npos) url.reset();
    if (url == curDesktopUrl) co_return;

    DesktopPictureInput input;
    if (url) {
        // An address that names no file reads as a picture that cannot be read.
        input.path = filePathOfURL(*url);
        if (!input.path) input.path = std::string();
    }
    input.builtinPath = builtinWallpaperPath();
    input.previous = owner->curDekstop;
    owner.reset();

    // The work is made in a statement of its own: a lambda temporary inside the awaited
    // expression is destroyed twice by GCC 12's coroutine lowering.
    auto work = platform::onBackground([input = std::move(input)] { return makeDesktopPicture(input); });
    const DesktopPictureOutcome outcome = co_await std::move(work);

    owner = manager.lock();
    if (!owner || !outcome.replacesPicture) co_return;
    owner->curDekstop = outcome.picture;
    if (outcome.reachesScene && owner->capturePreview) {
        curDesktopUrl = url;
        self->updateSceneBackground();
    }
}

void Display::loadDefaultWallpaper() {
    const auto owner = manager.lock();
    if (!owner) return;
    const auto path = builtinWallpaperPath();
    if (!path) return;
    owner->curDekstop = platform::readImage(*path);
}

void Display::updateSceneBackground() {
    const auto owner = manager.lock();
    if (!owner || !owner->curDekstop || !owner->capturePreview) return;
    const auto& scene = owner->capturePreview->captureView->scene;
    if (!scene || !scene->background) return;
    scene->background->contents = GeneralFuncs::SharedCIContext().render(owner->curDekstop);
    scene->background->contentsTransform =
        platform::scaleMatrix(kBackgroundScale, kBackgroundScale, kBackgroundScale);
}

platform::Task<> DisplaysManager::firstRefresh(std::weak_ptr<DisplaysManager> weak) {
    std::shared_ptr<Display> current;
    if (const auto self = weak.lock()) current = self->curDisplay;
    if (current) co_await current->updateDesktopPicture();
    current.reset();
    if (const auto self = weak.lock()) self->startRecordingOnCurrentDisplay();
}

platform::Task<> DisplaysManager::wallpaperTimerFired(std::weak_ptr<DisplaysManager> weak) {
    std::shared_ptr<Display> current;
    if (const auto self = weak.lock()) {
        if (self->curDekstop && !(self->curDisplay && self->curDisplay->isMain)) co_return;
        current = self->curDisplay;
    }
    if (current) co_await current->updateDesktopPicture();
}

}  // namespace vantorel
