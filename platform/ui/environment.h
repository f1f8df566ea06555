#pragma once

#include <any>
#include <map>
#include <typeindex>
#include <utility>

namespace platform::ui {

// The values a view hands down to the views inside it. A key is a type with a `Value`
// type and a `static Value defaultValue()`; a key never written reads as its default.
class EnvironmentValues {
public:
    template <class Key>
    typename Key::Value get() const {
        const auto it = values_.find(std::type_index(typeid(Key)));
        if (it == values_.end()) return Key::defaultValue();
        return std::any_cast<typename Key::Value>(it->second);
    }

    template <class Key>
    void set(typename Key::Value value) {
        values_[std::type_index(typeid(Key))] = std::move(value);
    }

private:
    std::map<std::type_index, std::any> values_;
};

}  // namespace platform::ui
