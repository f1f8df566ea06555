/*
 * Builds and refreshes the cards of the strip. The constructor makes a unit plane with rounded
 * corners and an unlit emission. `updatePreview` puts the window's snapshot into the diffuse and
 * multiply channels. `updateTitle` lays a wrapped title over a translucent plate at the card's
 * lower left, and `worldRect` gives the rectangle the hit tests use. Sizes given in points are
 * divided by the view's `screenHeight` to become scene units, and the title font is resolved once
 * for every card.
 */
#include "src/scene/window_plane.h"

#include "platform/scenegraph/font.h"
#include "platform/scenegraph/text.h"
#include "src/scene/unicode_text.h"

namespace vantorel {

namespace {

constexpr double kCornerRadius = 5;
// Snapshots this wide or wider are not shown.
constexpr int kMaxPreviewWidth = 16384;
constexpr double kMultiplyIntensity = 0.6;
// Title: one character per 8 points of card width, placed 15 points in and 10 up.
constexpr double kCharactersPer280Points = 35;
constexpr double kTitleInset = 15;
constexpr double kTitleLift = 10;
constexpr double kTitleDepth = 0.003;
constexpr double kWindowTitleScale = 0.01;
constexpr double kIconTitleScale = 0.0075;
constexpr double kPlateMargin = 5;
constexpr double kPlateLabelUnits = 100;

// Compared against whole grapheme clusters, so a space carrying a combining mark does not count as
// a break.
bool isBreakCharacter(std::string_view c) { return c == " " || c == "-" || c == "|" || c == ":" || c == "/"; }

// Looked up once: resolving a font through the system's configuration is slow, and every
// fitting pass of a strip build titles every card again. Main thread only.
const platform::FontRef& titleFont() {
    // The lambda runs once, on first use. If neither font resolves, the result is null, and the
    // callers check for that.
    static const platform::FontRef font = [] {
        if (auto rounded = platform::Font::named("ArialRoundedMTBold", 1)) return rounded;
        return platform::Font::named("Arial", 1);
    }();
    return font;
}

}  // namespace

// The group owns its cards through `windows`, so the card links back weakly. The emission starts
// white with alpha 0, leaving the card unlit until `update` sets its intensity.
CapturePreview::CaptureView::WindowPlane::WindowPlane(const std::shared_ptr<AppNode>& group,
                                                      std::shared_ptr<Window> window, CaptureView& owner)
    : app(group), win(std::move(window)), view(owner) {
    geometry = std::make_shared<platform::Plane>(1, 1);
    node = platform::Node::make(geometry);
    // Five points in scene units: on a 1000-point-high screen this is 0.005.
    geometry->cornerRadius = kCornerRadius / view.screenHeight();
    if (const auto material = geometry->firstMaterial())
        material->emission.contents = platform::Color{1, 1, 1, 0};
}

void CapturePreview::CaptureView::WindowPlane::updatePreview() {
    // Without a snapshot, or with one 16384 or more wide, the card keeps its previous picture.
    // `update` eases `emissionAlpha` toward `minAlpha` when the card is not hovered, so a window
    // in use keeps its full glow. Nothing here lowers `minAlpha` again.
    if (!win->lastPreview || win->lastPreview->width() >= kMaxPreviewWidth) return;
    if (const auto material = geometry->firstMaterial()) {
        material->diffuse.contents = win->lastPreview;
        material->multiply.contents = win->lastPreview;
        material->multiply.intensity = kMultiplyIntensity;
    }
    if (win->inUsing) minAlpha = 1;
}

void CapturePreview::CaptureView::WindowPlane::prepareTitles() {
    // The sample text and its coverage are thrown away; only the warmed-up font and text machinery
    // remain.
    if (const auto& font = titleFont()) platform::Text("Ag", font, 0.001).coverage(64);
}

// `k` counts characters in the current line. Before the n-th character, each one is simply
// appended. From then on (`full`), the first break character ends the line, as does the (n + 7)-th
// character. With n = 3, "abcd efg" becomes "abcd \nefg".
std::string CapturePreview::CaptureView::WindowPlane::wrapText(const std::string& text, int n) {
    std::string result;
    int k = 0;
    bool full = false;
    for (const std::string_view c : unicode_text::characters(text)) {
        result += c;
        // Below one character a line the text stays on one line.
        if (n < 1 || (!full && k % n != n - 1)) {
            ++k;
            continue;
        }
        if (isBreakCharacter(c) || k > n + 5) {
            result += '\n';
            k = 0;
            full = false;
        } else {
            ++k;
            full = true;
        }
    }
    return result;
}

void CapturePreview::CaptureView::WindowPlane::updateTitle() {
    // The old label is removed first, so a missing font or display leaves the card with no title.
    if (textNode) textNode->removeFromParentNode();
    textNode = nullptr;
    const std::string text = win->isFakeWin ? win->appTitle + " " : win->appTitle + ": " + win->winTitle;
    if (text.empty()) return;
    const double h = view.screenHeight();
    const double w = geometry->width, ht = geometry->height;
    // Card width in points times 35 / 280 gives one character per 8 points. A width of 0.4 on a
    // 1000-point screen is 400 points, giving 50 characters; the cast truncates.
    const auto lineLength = static_cast<int>(w * h / 280 * kCharactersPer280Points);
    const auto& font = titleFont();
    if (!font || !view.curDisplay) return;
    auto label = std::make_shared<platform::Text>(wrapText(text, lineLength), font, 0.001);
    if (const auto material = label->firstMaterial())
        material->diffuse.contents = platform::Color{1, 1, 1, 1};
    const double s = win->isFakeWin ? kIconTitleScale : kWindowTitleScale;
    textNode = platform::Node::make(label);
    // Placed 15 points in from the card's left edge and 10 points up from its bottom. A depth of
    // 0.003 puts the label in front of the card's face.
    textNode->position = {-w / 2 + kTitleInset / h, -ht / 2 + kTitleLift / h, kTitleDepth};
    textNode->scale = {s, s, s};

    // The plate is a child of `textNode`, so its sizes are in the label's units and shrink by `s`.
    // With h = 1000 and `scaleCapture` = 2, m = 1 label unit.
    const double m = kPlateMargin / h * kPlateLabelUnits * view.curDisplay->scaleCapture;
    const double tw = label->textWidth(), th = label->textHeight();
    Plane plate;
    plate.geometry = std::make_shared<platform::Plane>(tw + 2 * m, th + 2 * m);
    plate.geometry->cornerRadius = 1.0;
    plate.node = platform::Node::make(plate.geometry);
    if (const auto material = plate.geometry->firstMaterial()) {
        material->diffuse.contents = platform::Color{0.25, 0.25, 0, 1};
        material->transparency = 0.75;
    }
    // Centring the plate this way makes it span from -m to tw + m across and from 0 to th + 2m up,
    // in label units.
    plate.node->position = {(tw + 2 * m) / 2 - m, m + th / 2, 0};
    textNode->addChildNode(plate.node);
    node->addChildNode(textNode);
}

platform::Rect CapturePreview::CaptureView::WindowPlane::worldRect() const {
    double x = 0, y = 0;
    // The plane is centred on its node's origin, so the rectangle extends half the geometry's
    // width and height around the summed position.
    for (const platform::Node* n = node.get(); n; n = n->parent()) {
        x += n->position.x;
        y += n->position.y;
    }
    const double w = geometry->width, h = geometry->height;
    return platform::Rect{x - w / 2, y - h / 2, w, h};
}

}  // namespace vantorel
