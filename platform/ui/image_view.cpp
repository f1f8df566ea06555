#include "platform/ui/image_view.h"

#include <cmath>

#include "platform/desktop/image_asset.h"
#include "platform/imaging/bitmap_context.h"
#include "platform/imaging/lanczos_scale.h"

namespace platform::ui {

void ImageView::drawContent(BitmapContext& context, const Rect& rect, double /*scale*/) const {
    if (!image || image->width() <= 0 || image->height() <= 0 || rect.width() < 1 || rect.height() < 1)
        return;
    const ImageRef fitted = lanczosScale(image, rect.height() / image->height(),
                                         (rect.width() / image->width()) / (rect.height() / image->height()));
    if (fitted) context.drawImage(*fitted, int(std::lround(rect.minX())), int(std::lround(rect.minY())));
}

PlatformViewRef Image::makeView(const RepresentableContext&) const {
    auto view = std::make_shared<ImageView>();
    view->image = imageNamed(assetName);
    return view;
}

}  // namespace platform::ui
