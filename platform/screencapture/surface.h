#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/value.h"
#include "platform/imaging/image.h"

namespace platform {

// The shared pixel memory behind a captured frame. Its pixels never change once made; its
// attachments (named values the capture system and its users hang on it) may be set and
// removed from any thread.
class Surface {
public:
    explicit Surface(ImageRef pixels) : pixels_(std::move(pixels)) {}

    const ImageRef& pixels() const { return pixels_; }
    int width() const { return pixels_ ? pixels_->width() : 0; }
    int height() const { return pixels_ ? pixels_->height() : 0; }

    void setAttachment(const std::string& key, Value v) {
        std::lock_guard lock(mutex_);
        attachments_[key] = std::move(v);
    }
    void removeAllAttachments() {
        std::lock_guard lock(mutex_);
        attachments_.clear();
    }
    Dictionary attachments() const {
        std::lock_guard lock(mutex_);
        return attachments_;
    }

private:
    ImageRef pixels_;
    mutable std::mutex mutex_;
    Dictionary attachments_;
};

using SurfaceRef = std::shared_ptr<Surface>;

// An image buffer of a capture sample, backed by a surface.
class PixelBuffer {
public:
    explicit PixelBuffer(SurfaceRef surface) : surface_(std::move(surface)) {}
    const SurfaceRef& surface() const { return surface_; }
    const ImageRef& image() const { return surface_->pixels(); }
    int width() const { return surface_->width(); }
    int height() const { return surface_->height(); }

private:
    SurfaceRef surface_;
};

using PixelBufferRef = std::shared_ptr<PixelBuffer>;

}  // namespace platform
