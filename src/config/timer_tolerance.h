#pragma once

#include <chrono>

#include "src/config/static.h"

namespace vantorel {

// How late a timer that need not be exact may run: a little longer than one pointer tick
// (1 / Static::MouseHertz s), so that it runs in the tick's wake-up of the loop instead of
// waking the program on its own.
inline constexpr std::chrono::milliseconds kBesideThePointerTick{25};
static_assert(kBesideThePointerTick.count() > 1000.0 / Static::MouseHertz);

}  // namespace vantorel
