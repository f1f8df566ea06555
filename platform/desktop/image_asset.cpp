/*
 * Finds a named image among the installed bundle's resources, trying png before jpeg, and reads
 * the first path found.
 */
#include "platform/desktop/image_asset.h"

#include "platform/desktop/bundle.h"
#include "platform/imaging/image_file.h"
#include "platform/platform.h"

namespace platform {

ImageRef imageNamed(const std::string& name) {
    const Bundle* bundle = isInstalled() ? current().bundle : nullptr;
    if (!bundle) return nullptr;
    for (const char* ext : {"png", "jpeg"})
        if (const auto path = bundle->pathForResource(name, ext)) return readImage(*path);
    return nullptr;
}

}  // namespace platform
