#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/value.h"

namespace platform {

// Where a user-defaults store keeps its contents between runs.
class DefaultsStorage {
public:
    virtual ~DefaultsStorage() = default;
    // The stored contents; empty when there are none yet.
    virtual Dictionary load() = 0;
    // Replaces the stored contents as a whole.
    virtual void save(const Dictionary& contents) = 0;
    // The stored contents when someone else (another run of the program, the user) changed
    // them since they were last loaded or saved here and they can be read now; nothing when
    // they did not change or cannot be read.
    virtual std::optional<Dictionary> reloadIfChanged() { return std::nullopt; }
};

// The user-defaults store: typed values under text keys. Each value keeps its type (a
// double stays a double, an integer an integer) and every change is saved at once. A change
// is made to the stored contents as they are then: when they changed elsewhere since they
// were read, they are read again first, so that a save never undoes a change made elsewhere.
class UserDefaults {
public:
    explicit UserDefaults(std::shared_ptr<DefaultsStorage> storage);

    // The stored object for the key, of whatever type it was stored as.
    std::optional<Value> object(const std::string& key) const;

    void setDouble(const std::string& key, double v) { set(key, Value(v)); }
    void setInteger(const std::string& key, std::int64_t v) { set(key, Value(v)); }
    void setBool(const std::string& key, bool v) { set(key, Value(v)); }
    void setString(const std::string& key, std::string v) { set(key, Value(std::move(v))); }
    void set(const std::string& key, Value v);
    // Removes the key (and saves) when it is stored; does nothing otherwise.
    void removeObject(const std::string& key);

    const Dictionary& dictionaryRepresentation() const { return contents_; }

private:
    // Takes in the stored contents when they changed elsewhere.
    void catchUp();

    std::shared_ptr<DefaultsStorage> storage_;
    Dictionary contents_;
};

// Contents kept in memory; the simulated desktop holds one across restarts.
class MemoryDefaultsStorage final : public DefaultsStorage {
public:
    Dictionary load() override { return contents_; }
    void save(const Dictionary& contents) override { contents_ = contents; }

private:
    Dictionary contents_;
};

}  // namespace platform
