#include "platform/scenegraph/font.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/text/cairo_image.h"
#include "platform/text/text_layout.h"

namespace platform {

namespace {

// FreeType and fontconfig are used under the text stack's one lock.
std::mutex& fontMutex() { return textMutex(); }

FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) return FT_Library(nullptr);
        return l;
    }();
    return lib;
}

// Fontconfig's configuration stays for the life of the process: the text layouts' font
// map holds on to it until the very end.
bool fontconfigReady() {
    static const bool ready = FcInit();
    return ready;
}

std::string folded(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '-') out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isGeneric(const std::string& family) {
    static const char* generic[] = {"sans-serif", "serif",   "monospace", "sans",  "mono",
                                    "system-ui",  "cursive", "fantasy",   "emoji", "math"};
    return std::any_of(std::begin(generic), std::end(generic), [&](const char* g) { return family == g; });
}

// The pattern for `name` after the configuration's substitutions; the caller destroys it.
FcPattern* substitutedPattern(const std::string& name) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

std::vector<std::string> familiesOf(FcPattern* pattern) {
    std::vector<std::string> out;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        out.emplace_back(reinterpret_cast<const char*>(value));
    return out;
}

std::vector<std::string> substitutedFamilies(const std::string& name) {
    FcPattern* pattern = substitutedPattern(name);
    if (!pattern) return {};
    auto out = familiesOf(pattern);
    FcPatternDestroy(pattern);
    return out;
}

}  // namespace

struct Font::Face {
    FT_Face face = nullptr;
    ~Face() {
        if (face) {
            std::lock_guard lock(fontMutex());
            FT_Done_Face(face);
        }
    }
};

Font::~Font() = default;

FontRef Font::named(const std::string& name, double size) {
    if (name.empty() || !(size > 0)) return nullptr;
    std::lock_guard lock(fontMutex());
    if (!library() || !fontconfigReady()) return nullptr;

    // The families the configuration offers for the name before its generic fallbacks.
    // Those fallbacks are what it offers for a name no font has: the list for the request
    // is cut where that list begins.
    static const std::string fallback = [] {
        const auto families = substitutedFamilies("\x01no such font\x01");
        return families.size() > 1 ? folded(families[1]) : std::string();
    }();
    FcPattern* pattern = substitutedPattern(name);
    if (!pattern) return nullptr;
    std::vector<std::string> accepted;
    for (const auto& family : familiesOf(pattern)) {
        if (isGeneric(family) || folded(family) == fallback) break;
        accepted.push_back(folded(family));
    }
    FcChar8* value = nullptr;

    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;

    std::string family, file;
    int index = 0;
    if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
        family = reinterpret_cast<const char*>(value);
    if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
        file = reinterpret_cast<const char*>(value);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternDestroy(match);
    if (file.empty() || std::find(accepted.begin(), accepted.end(), folded(family)) == accepted.end())
        return nullptr;

    auto face = std::make_shared<Face>();
    if (FT_New_Face(library(), file.c_str(), index, &face->face) != 0) {
        face->face = nullptr;
        return nullptr;
    }
    const double em = face->face->units_per_EM > 0 ? face->face->units_per_EM : 1000;

    auto font = std::shared_ptr<Font>(new Font());
    font->name_ = name;
    font->family_ = family;
    font->size_ = size;
    font->ascent_ = face->face->ascender / em * size;
    font->descent_ = face->face->descender / em * size;
    font->face_ = std::move(face);
    return font;
}

namespace {

// Advances are measured at this size and scaled: the layout's units are fine enough there
// for any size asked for.
constexpr double kMeasureSize = 64;

TextStyle styleOf(const std::string& family, double size) {
    return TextStyle{family, size, TextWeight::Regular};
}

}  // namespace

double Font::advance(const std::string& text) const {
    if (text.empty()) return 0;
    const TextLayout layout(text, styleOf(family_, kMeasureSize));
    return layout.size().width / kMeasureSize * size_;
}

ImageRef Font::draw(const std::string& text, double pixelsPerUnit) const {
    const double adv = advance(text);
    const double ppem = pixelsPerUnit * size_;
    const int width = int(std::ceil(adv * pixelsPerUnit));
    const int height = int(std::ceil((ascent_ - descent_) * pixelsPerUnit));
    if (width <= 0 || height <= 0 || !(ppem >= 1) || std::int64_t(width) * height > kMaxImagePixels)
        return nullptr;
    // Set by the same text layout as every other text of the program, in white, with the
    // baseline `ascent` below the top.
    const TextLayout layout(text, styleOf(family_, std::min(ppem, 4096.0)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    layout.draw(cr, Point{0, ascent_ * pixelsPerUnit - layout.baseline()}, Color{1, 1, 1, 1});
    cairo_destroy(cr);
    ImageRef image = imageFromCairoSurface(surface);
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace platform
