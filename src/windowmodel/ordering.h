#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vantorel {

// An insertion-ordered dictionary from a Double key to a record, as the window model's
// orderings hand them out: its keys are unique.
template <class Record>
using Ordering = std::vector<std::pair<double, std::shared_ptr<Record>>>;

// The records of `map` keyed by `key(record)`, sorted by key, ascending or descending.
// Records with equal keys leave one of them: the one met last in the map's order.
template <class Map, class KeyOf>
auto orderByKey(const Map& map, KeyOf key, bool descending) {
    using Record = typename Map::mapped_type::element_type;
    Ordering<Record> ordering;
    for (const auto& [id, record] : map) {
        const double k = key(*record);
        const auto same =
            std::find_if(ordering.begin(), ordering.end(), [k](const auto& pair) { return pair.first == k; });
        if (same != ordering.end())
            same->second = record;
        else
            ordering.emplace_back(k, record);
    }
    std::sort(ordering.begin(), ordering.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.first > b.first : a.first < b.first;
    });
    return ordering;
}

}  // namespace vantorel
