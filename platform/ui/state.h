#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/binding.h"

namespace platform::ui {

// Whatever renders views and must render again when a state cell it showed changes.
class RenderObserver {
public:
    virtual ~RenderObserver() = default;
    virtual void setNeedsRender() = 0;
};

// The observers of one state cell, held weakly.
class StateCellBase {
public:
    virtual ~StateCellBase() = default;
    void addObserver(const std::shared_ptr<RenderObserver>& observer) {
        std::erase_if(observers_, [](const auto& w) { return w.expired(); });
        for (const auto& w : observers_)
            if (w.lock() == observer) return;
        observers_.push_back(observer);
    }

protected:
    void notify() const {
        const auto observers = observers_;
        for (const auto& w : observers)
            if (const auto o = w.lock()) o->setNeedsRender();
    }

private:
    std::vector<std::weak_ptr<RenderObserver>> observers_;
};

// A view's state: one shared, reference-counted cell. Copies of a State refer to the same
// cell, so a write through any copy is seen by all and re-renders every hosting view that
// shows it. Writing the value it already holds changes nothing. Main thread only.
template <class T>
class State {
public:
    class Cell final : public StateCellBase {
    public:
        explicit Cell(T v) : value(std::move(v)) {}
        T value;
        void set(T v) {
            if (value == v) return;
            value = std::move(v);
            notify();
        }
    };

    explicit State(T initial = T{}) : cell_(std::make_shared<Cell>(std::move(initial))) {}

    const T& get() const { return cell_->value; }
    void set(T value) const { cell_->set(std::move(value)); }
    Binding<T> binding() const {
        return Binding<T>{[c = cell_] { return c->value; }, [c = cell_](T v) { c->set(std::move(v)); }};
    }
    const std::shared_ptr<Cell>& cell() const { return cell_; }

private:
    std::shared_ptr<Cell> cell_;
};

}  // namespace platform::ui
