#pragma once

#include <any>
#include <functional>
#include <memory>
#include <utility>

#include "platform/ui/modifiers.h"

namespace platform::ui {

// Runs an action after the render in which its content first appears (again after it was
// gone for a render).
class OnAppear final : public ModifiedView {
public:
    OnAppear(ViewRef content, std::function<void()> action)
        : ModifiedView(std::move(content)), action(std::move(action)) {}
    const std::function<void()> action;
};

// Watches a value: after a render in which it differs from the value of the render before,
// the action runs with the new value. The first render only notes it.
class ChangeWatcher : public ModifiedView {
public:
    using ModifiedView::ModifiedView;
    virtual std::any value() const = 0;
    virtual bool sameAs(const std::any& earlier) const = 0;
    virtual void perform() const = 0;
};

template <class T>
class OnChange final : public ChangeWatcher {
public:
    OnChange(ViewRef content, T value, std::function<void(const T&)> action)
        : ChangeWatcher(std::move(content)), value_(std::move(value)), action_(std::move(action)) {}
    std::any value() const override { return value_; }
    bool sameAs(const std::any& earlier) const override {
        const T* e = std::any_cast<T>(&earlier);
        return e && *e == value_;
    }
    void perform() const override {
        if (action_) action_(value_);
    }

private:
    T value_;
    std::function<void(const T&)> action_;
};

inline ViewRef onAppear(ViewRef content, std::function<void()> action) {
    return std::make_shared<OnAppear>(std::move(content), std::move(action));
}
template <class T>
ViewRef onChange(ViewRef content, T value, std::function<void(const T&)> action) {
    return std::make_shared<OnChange<T>>(std::move(content), std::move(value), std::move(action));
}

}  // namespace platform::ui
