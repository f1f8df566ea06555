#pragma once

#include <memory>
#include <variant>

#include "platform/imaging/image.h"
#include "platform/desktop/color.h"
#include "platform/scenegraph/layer.h"
#include "platform/scenegraph/matrix4.h"

namespace platform {

// One property of a material (or the scene's background): its contents (an image, a colour
// or a layer, or nothing), the transform applied to its texture coordinates, and an
// intensity (how strongly it takes part; 1 is fully).
struct MaterialProperty {
    using Contents = std::variant<std::monostate, ImageRef, Color, LayerRef>;

    MaterialProperty() = default;
    explicit MaterialProperty(Contents c) : contents(std::move(c)) {}

    Contents contents;
    // Applied to texture coordinates (u right, v down, both 0 ... 1 over the contents).
    Matrix4 contentsTransform = identityMatrix();
    double intensity = 1;

    // The contents when they are an image; null otherwise.
    ImageRef image() const {
        const auto* p = std::get_if<ImageRef>(&contents);
        return p ? *p : nullptr;
    }
    LayerRef layer() const {
        const auto* p = std::get_if<LayerRef>(&contents);
        return p ? *p : nullptr;
    }
    const Color* color() const { return std::get_if<Color>(&contents); }
    bool hasContents() const { return image() || layer() || color(); }
};

}  // namespace platform
