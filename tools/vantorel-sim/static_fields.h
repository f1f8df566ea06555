#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::sim {

// The members of Static that `dump static` can show, by name: the one table of them.
struct StaticField {
    std::string_view name;
    // The member's value as dumps print it.
    std::function<std::string()> read;
};

const std::vector<StaticField>& staticFields();
const StaticField* findStaticField(std::string_view name);
// What `dump static` without field names shows: the five saved settings.
const std::vector<std::string>& savedSettingNames();

}  // namespace vantorel::sim
