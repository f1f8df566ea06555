// The strip of cards beyond the active edge: which applications get a snapshot card, which an
// icon card and which are forgotten, the fitting of the cards to the edge, their placement
// and the throw-out of a dragged-away application.

#include <algorithm>

#include "platform/base/output.h"
#include "platform/scenegraph/scene.h"
#include "src/config/static.h"
#include "src/scene/app_node.h"
#include "src/scene/capture_preview.h"
#include "src/scene/unicode_text.h"
#include "src/scene/window_plane.h"
#include "src/windowmodel/app_window.h"
#include "src/windowmodel/app_windows.h"

namespace vantorel {

namespace {

constexpr const char* kIconKeyPrefix = "ZZZZZZZZZZ";
constexpr double kGroupGap = 5;
constexpr double kFitStep = 15;
constexpr double kStripDepth = 0.001;

using Strip = CapturePreview::CaptureView::Strip;
using AppNode = CapturePreview::CaptureView::AppNode;
using Window = Display::AppWindows::Window;

// Sets `key` to `group`: an existing key keeps its place, and the group it held leaves the
// scene (no longer reachable through the strip).
void setGroup(Strip& strip, const std::string& key, const std::shared_ptr<AppNode>& group) {
    const auto it = std::find_if(strip.begin(), strip.end(), [&](const auto& e) { return e.first == key; });
    if (it == strip.end()) {
        strip.emplace_back(key, group);
        return;
    }
    if (it->second && it->second != group) it->second->node->removeFromParentNode();
    it->second = group;
}

// The window whose snapshot stands for the application: its most recently credited one,
// unless that one is in use and the one before it lies on another known Space and was seen
// lately; then that one.
std::shared_ptr<Window> chosenWindow(const Ordering<Window>& windows) {
    const auto& last = windows.back().second;
    if (windows.size() < 2 || !last->inUsing || last->spaceId == -1) return last;
    const auto& before = windows[windows.size() - 2].second;
    if (before->spaceId != -1 && before->spaceId != last->spaceId && before->missingFor < 2) return before;
    return last;
}

// Sorts the strip by key, compared in canonical composition: a title written with a
// combining accent sorts where the same title written precomposed does. The byte order of
// UTF-8 is the order of the Unicode scalar values.
void sortByTitle(Strip& strip) {
    std::vector<std::pair<std::string, std::size_t>> order;
    order.reserve(strip.size());
    for (std::size_t i = 0; i < strip.size(); ++i)
        order.emplace_back(unicode_text::composed(strip[i].first), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Strip sorted;
    sorted.reserve(strip.size());
    for (const auto& [key, index] : order) sorted.push_back(std::move(strip[index]));
    strip = std::move(sorted);
}

}  // namespace

std::string CapturePreview::CaptureView::stripKey(const AppNode& group) {
    if (group.asIcon && Static::GroupMiniPreviews) return kIconKeyPrefix + group.app->title;
    return group.app->title;
}

void CapturePreview::CaptureView::loadApps(const std::shared_ptr<Display>& display) {
    if (!display) return;
    onePixel = 1 / screenHeight();
    curDisplay = display;
    orderedApps = display->getOrderedApps();
    side = display->side;
    sideVertical = side < 2;
    sidePair = side % 2;
    double size = (display->overscreenSize - 4 * Static::OverscreenAboveLimit) / screenHeight();

    if (nodeApps) nodeApps->removeFromParentNode();
    nodeApps = platform::Node::make();
    if (scene) scene->rootNode->addChildNode(nodeApps);
    clearApps();
    listApp = Strip{};
    if (orderedApps->empty()) return;

    const auto iconLimit = static_cast<std::int64_t>(0.75 * double(Static::MaxApps));
    std::int64_t previews = 0, icons = 0;
    for (const auto& [key, app] : *orderedApps) {
        if (previews < Static::MaxApps) {
            const auto windows = app->getOrderedWindows();
            if (!windows.empty()) {
                platform::printLine("wins per app: " + std::to_string(windows.size()));
                const auto win = chosenWindow(windows);
                if (win->lastPreview) {
                    auto group = std::make_shared<AppNode>(*this, app, false);
                    auto card = std::make_shared<WindowPlane>(group, win, *this);
                    group->windows.push_back(card);
                    group->node->addChildNode(card->node);
                    setGroup(*listApp, app->title, group);
                    nodeApps->addChildNode(group->node);
                    app->considered = true;
                    app->appeared = true;
                    ++previews;
                } else {
                    app->considered = false;
                }
            }
            app->clearUnusedWindows();
        } else {
            app->considered = false;
        }
        if (!app->considered) {
            if (icons < iconLimit) {
                auto group = std::make_shared<AppNode>(*this, app, true);
                setGroup(*listApp, stripKey(*group), group);
                nodeApps->addChildNode(group->node);
                ++icons;
            } else {
                app->appeared = false;
            }
            app->considered = false;
            for (auto& [number, window] : app->windows) window->lastPreview = nullptr;
        }
        if (!app->considered && !app->appeared) {
            // Forgotten until it comes to the front again.
            app->destroyWindows();
            display->apps.erase(app->id);
        }
    }

    sortByTitle(*listApp);

    const double edge = (sideVertical ? display->frame.height() : display->frame.width()) / screenHeight();
    for (;;) {
        for (const auto& [key, group] : *listApp) {
            if (sideVertical)
                group->layoutVertical(size);
            else
                group->layoutHorizontal(size);
        }
        if (layoutApps(false) <= edge) break;
        // Once the cards count as nothing only the gaps are left; more shrinking cannot help.
        if (size <= 0) break;
        size -= kFitStep / screenHeight();
    }
}

double CapturePreview::CaptureView::layoutApps(bool smooth) {
    const double h = screenHeight();
    const double gap = kGroupGap / h;
    double c = 0, deepest = 0;
    if (listApp) {
        for (const auto& [key, group] : *listApp) {
            const double centre = c + group->spacing / 2;
            double& along = sideVertical ? group->node->position.y : group->node->position.x;
            along = smooth ? (centre + along) / 2 : centre;
            deepest = std::max(deepest, group->large);
            c += gap + group->spacing;
        }
    }
    if (nodeApps && curDisplay) {
        const double w = curDisplay->frame.width(), hd = curDisplay->frame.height();
        const double os = curDisplay->overscreenSize, al = curDisplay->overscreenAboveLimit;
        if (sideVertical && sidePair == 1)
            nodeApps->position = {(w / 2) / hd + 2 * al / hd, -c / 2, kStripDepth};
        else if (sideVertical)
            nodeApps->position = {(-w / 2 - os) / hd + (os / hd - deepest) / 2, -c / 2, kStripDepth};
        else
            nodeApps->position = {-c / 2, (-hd / 2 - os) / hd + (os / hd - deepest) / 2, kStripDepth};
    }
    return c;
}

void CapturePreview::CaptureView::removeApp(const std::shared_ptr<AppNode>& group, bool destroy) {
    if (!group) return;
    if (listApp) {
        const auto key = stripKey(*group);
        std::erase_if(*listApp, [&](const auto& e) { return e.first == key; });
    }
    const auto pid = group->app->runningApp->processIdentifier();
    if (!curDisplay) return;
    if (const auto it = curDisplay->apps.find(pid); it != curDisplay->apps.end())
        it->second->destroyWindows();
    if (destroy) curDisplay->apps.erase(pid);
}

void CapturePreview::CaptureView::clearApps() {
    if (!listApp) return;
    for (const auto& [key, group] : *listApp) {
        for (const auto& card : group->windows) {
            card->geometry->materials.clear();
            card->app.reset();
            card->node->removeFromParentNode();
        }
        group->windows.clear();
        group->lastClickedWindow = nullptr;
        group->node->removeFromParentNode();
    }
    listApp->clear();
}

void CapturePreview::CaptureView::blackenCards() {
    if (!listApp) return;
    for (const auto& [key, group] : *listApp)
        for (const auto& card : group->windows)
            if (const auto material = card->geometry->firstMaterial())
                material->diffuse.contents = platform::Color::black();
}

}  // namespace vantorel
