// vantorel-icons: the program's icon at the sizes of the hicolor icon theme, made at build
// time from the program's own picture (resources/vtr_1024.png).
//
//   vantorel-icons PICTURE FOLDER SIZE...
//
// writes FOLDER/NxN/apps/vantorel.png for each SIZE N: the picture scaled to N x N pixels with
// the project's own Lanczos filter. The theme takes a folder's icons to be of that folder's
// size, so every file is exactly N x N whatever the picture's own size.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/imaging/image_file.h"
#include "platform/imaging/lanczos_scale.h"
#include "platform/imaging/png_codec.h"

namespace {

// A size in pixels, 1 to 4096, from a decimal argument; 0 when it is none.
int parseSize(const char* text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && n >= 1 && n <= 4096 ? static_cast<int>(n) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: vantorel-icons PICTURE FOLDER SIZE...\n", stderr);
        return 2;
    }
    std::string error;
    const platform::ImageRef picture = platform::readImage(argv[1], &error);
    if (!picture) {
        std::fprintf(stderr, "vantorel-icons: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (picture->width() != picture->height()) {
        std::fprintf(stderr, "vantorel-icons: %s is %d x %d pixels, not square\n", argv[1], picture->width(),
                     picture->height());
        return 1;
    }
    const std::filesystem::path folder = argv[2];
    for (int i = 3; i < argc; ++i) {
        const int size = parseSize(argv[i]);
        if (size == 0) {
            std::fprintf(stderr, "vantorel-icons: \"%s\" is not a size in pixels\n", argv[i]);
            return 2;
        }
        // The picture's own size needs no resampling; any other goes through the filter,
        // whose result covers exactly size x size pixels (its extent is the scaled extent).
        const platform::ImageRef icon =
            size == picture->width()
                ? picture
                : platform::lanczosScale(picture, static_cast<double>(size) / picture->width());
        if (!icon || icon->width() != size || icon->height() != size) {
            std::fprintf(stderr, "vantorel-icons: cannot scale %s to %d x %d pixels\n", argv[1], size, size);
            return 1;
        }
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path file = folder / name / "apps" / "vantorel.png";
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (!platform::writePng(*icon, file, &error)) {
            std::fprintf(stderr, "vantorel-icons: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}
