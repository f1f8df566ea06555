#pragma once

#include <cstdlib>
#include <memory>

namespace platform::x11 {

// What xcb hands out with malloc (replies, errors, events), freed when the holder goes.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

}  // namespace platform::x11
