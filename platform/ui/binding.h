#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace platform::ui {

// A two-way link to a value that lives elsewhere.
template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;

    // A binding onto a shared cell.
    static Binding cell(std::shared_ptr<T> cell) {
        return Binding{[cell] { return *cell; }, [cell](T v) { *cell = std::move(v); }};
    }
};

}  // namespace platform::ui
