/*
 * Hands out reusable pixel buffers of one size. take() drops kept buffers of other sizes, reuses
 * one only the pool still holds, or else allocates one and keeps it, evicting the oldest when
 * full; allHeld() counts kept buffers that images still hold.
 */
#include "platform/imaging/pixel_pool.h"

#include <algorithm>

namespace platform {

PixelPool::Buffer PixelPool::take(std::size_t size) {
    // A change of size drops every kept buffer of another size; images made on them keep them
    // alive until let go.
    std::erase_if(buffers_, [&](const PixelStorage& s) { return s.size != size; });
    for (const PixelStorage& s : buffers_)
        if (s.bytes.use_count() == 1) return Buffer{s, const_cast<std::uint8_t*>(s.bytes.get()), true};
    PixelBytes bytes = Image::allocate(size);
    if (!bytes) return {};
    ++allocated_;
    const PixelBytesDeleter deleter = bytes.get_deleter();
    std::shared_ptr<std::uint8_t> shared(bytes.release(), deleter);
    // The aliasing constructor gives a read-only view that shares ownership with `shared` and its
    // deleter.
    PixelStorage storage{std::shared_ptr<const std::uint8_t>(shared, shared.get()), size};
    if (kept_ == 0) return Buffer{std::move(storage), shared.get(), false};
    if (buffers_.size() >= kept_) buffers_.erase(buffers_.begin());
    buffers_.push_back(storage);
    return Buffer{std::move(storage), shared.get(), false};
}

bool PixelPool::allHeld(std::size_t size) const {
    std::size_t held = 0;
    for (const PixelStorage& s : buffers_)
        if (s.size == size && s.bytes.use_count() > 1) ++held;
    // With kept_ 0 this is false, since take() then allocates every time anyway.
    return kept_ > 0 && held >= kept_;
}

}  // namespace platform
