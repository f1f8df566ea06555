/*
 * Keeps the defaults in memory, loaded once at construction; each write first takes in changes
 * made to storage elsewhere, then saves the whole dictionary.
 */
#include "platform/desktop/user_defaults.h"

namespace platform {

UserDefaults::UserDefaults(std::shared_ptr<DefaultsStorage> storage) : storage_(std::move(storage)) {
    if (storage_) contents_ = storage_->load();
}

// Reads answer from memory only, so a change made elsewhere shows here only after the next write
// here.
std::optional<Value> UserDefaults::object(const std::string& key) const {
    const auto it = contents_.find(key);
    if (it == contents_.end()) return std::nullopt;
    return it->second;
}

void UserDefaults::catchUp() {
    if (!storage_) return;
    if (auto fresh = storage_->reloadIfChanged()) contents_ = std::move(*fresh);
}

void UserDefaults::set(const std::string& key, Value v) {
    catchUp();
    contents_[key] = std::move(v);
    if (storage_) storage_->save(contents_);
}

void UserDefaults::removeObject(const std::string& key) {
    catchUp();
    // Nothing is saved when the key was not present.
    if (contents_.erase(key) == 0) return;
    if (storage_) storage_->save(contents_);
}

}  // namespace platform
