#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/imaging/image.h"
#include "platform/ui/view.h"

namespace platform::ui {

// The platform view that shows a picture stretched over its bounds.
class ImageView final : public PlatformView {
public:
    ImageRef image;

protected:
    void drawContent(BitmapContext& context, const Rect& rect, double scale) const override;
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
