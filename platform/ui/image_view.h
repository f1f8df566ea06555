#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/imaging/image.h"
#include "platform/ui/view.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::ui {

// The platform view that shows a picture stretched over its bounds.
class ImageView final : public PlatformView {
public:
    ImageRef image;
    bool paintsWithHost() const override { return true; }
    bool letsPointerThrough() const override { return true; }
    void paint(cairo_t* cr, const Rect& bounds) const override;

private:
    // The picture as a cairo surface, made at the first drawing of `image`.
    mutable std::shared_ptr<cairo_surface_t> surface_;
    mutable ImageRef surfaceOf_;
};

// A picture from the program's image assets, resizable: stretched over the space it is
// given (frame it to give it a size).
class Image final : public ViewRepresentable {
public:
    explicit Image(std::string assetName) : assetName(std::move(assetName)) {}

    PlatformViewRef makeView(const RepresentableContext& context) const override;
    void updateView(PlatformView&, const RepresentableContext&) const override {}

    const std::string assetName;
};

}  // namespace platform::ui
