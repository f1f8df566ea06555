#include "platform/scenegraph/font.h"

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

namespace platform {

namespace {

// FreeType and fontconfig are used under one lock: faces are not safe to share across
// threads, and the text of the scene is laid out rarely.
std::mutex& fontMutex() {
    static std::mutex m;
    return m;
}

FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) return FT_Library(nullptr);
        return l;
    }();
    return lib;
}

// Fontconfig keeps its configuration in memory that only FcFini returns; it is returned
// when the program ends, after the last text was laid out.
bool fontconfigReady() {
    static const bool ready = [] {
        if (!FcInit()) return false;
        std::atexit([] { FcFini(); });
        return true;
    }();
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

// Decodes UTF-8; invalid bytes come out as U+FFFD.
std::vector<char32_t> codepoints(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + std::size_t(len) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + std::size_t(k)]) & 0x3F);
        out.push_back(cp);
        i += std::size_t(len);
    }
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

double Font::advance(const std::string& text) const {
    std::lock_guard lock(fontMutex());
    FT_Face f = face_->face;
    const double em = f->units_per_EM > 0 ? f->units_per_EM : 1000;
    double total = 0;
    for (char32_t cp : codepoints(text)) {
        if (FT_Load_Char(f, cp, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) continue;
        total += double(f->glyph->advance.x);
    }
    return total / em * size_;
}

ImageRef Font::draw(const std::string& text, double pixelsPerUnit) const {
    const double adv = advance(text);
    const double ppem = pixelsPerUnit * size_;
    const int width = int(std::ceil(adv * pixelsPerUnit));
    const int height = int(std::ceil((ascent_ - descent_) * pixelsPerUnit));
    if (width <= 0 || height <= 0 || !(ppem >= 1) || std::int64_t(width) * height > kMaxImagePixels)
        return nullptr;
    std::vector<std::uint8_t> coverage(std::size_t(width) * std::size_t(height), 0);
    {
        std::lock_guard lock(fontMutex());
        FT_Face f = face_->face;
        if (FT_Set_Pixel_Sizes(f, 0, FT_UInt(std::lround(std::min(ppem, 4096.0)))) != 0) return nullptr;
        const double baseline = ascent_ * pixelsPerUnit;
        double pen = 0;
        for (char32_t cp : codepoints(text)) {
            if (FT_Load_Char(f, cp, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = f->glyph;
            const FT_Bitmap& bm = g->bitmap;
            const int x0 = int(std::lround(pen)) + g->bitmap_left;
            const int y0 = int(std::lround(baseline)) - g->bitmap_top;
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                for (unsigned r = 0; r < bm.rows; ++r) {
                    const int y = y0 + int(r);
                    if (y < 0 || y >= height) continue;
                    const unsigned char* src = bm.buffer + std::ptrdiff_t(r) * bm.pitch;
                    for (unsigned c = 0; c < bm.width; ++c) {
                        const int x = x0 + int(c);
                        if (x < 0 || x >= width) continue;
                        auto& dst = coverage[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                        dst = std::max(dst, src[c]);
                    }
                }
            pen += double(g->advance.x) / 64.0;
        }
    }
    std::vector<std::uint8_t> pixels(coverage.size() * 4);
    for (std::size_t i = 0; i < coverage.size(); ++i)
        pixels[i * 4] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = pixels[i * 4 + 3] = coverage[i];
    return Image::fromPixels(width, height, std::size_t(width) * 4, std::move(pixels));
}

}  // namespace platform
