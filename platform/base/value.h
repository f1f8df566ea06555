#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class Value;

// Keys of a dictionary are texts; the map keeps them sorted, which also makes every
// listing of a dictionary deterministic.
using Dictionary = std::map<std::string, Value>;
using List = std::vector<Value>;

// A point in time as seconds since 1970.
struct Date {
    double secondsSince1970 = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

// A dynamic value as the system's property lists hold them: window-list entries, device
// descriptions and the user-defaults store.
class Value {
public:
    enum class Kind { Integer, Double, Boolean, Text, Date, Dictionary, List };

    Value() : data_(std::int64_t{0}) {}
    Value(int v) : data_(std::int64_t{v}) {}
    Value(std::int64_t v) : data_(v) {}
    Value(std::uint32_t v) : data_(std::int64_t{v}) {}
    Value(double v) : data_(v) {}
    Value(bool v) : data_(v) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(Date v) : data_(v) {}
    Value(Dictionary v);
    Value(List v);

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isNumber() const {
        return kind() == Kind::Integer || kind() == Kind::Double || kind() == Kind::Boolean;
    }

    // Exact conversions: any number reads as a double; a number without fraction reads as
    // an integer; only 0 and 1 read as a Boolean. Texts, dates and collections never convert.
    std::optional<double> toDouble() const;
    std::optional<std::int64_t> toInteger() const;
    std::optional<bool> toBoolean() const;

    const std::string* text() const { return std::get_if<std::string>(&data_); }
    const Date* date() const { return std::get_if<Date>(&data_); }
    const Dictionary* dictionary() const;
    const List* list() const;

    // A readable rendering: numbers as the shortest text that reads back to the same
    // double, true/false, texts in double quotes, collections in braces and brackets.
    std::string describe() const;
    static std::string kindName(Kind kind);

    friend bool operator==(const Value& a, const Value& b);

private:
    // Collections are held through pointers so that Value stays a complete type inside them.
    std::variant<std::int64_t, double, bool, std::string, Date, std::shared_ptr<const Dictionary>,
                 std::shared_ptr<const List>>
        data_;
};

// The shortest decimal text that reads back to the same double ("10", "0.5", "262.5").
std::string formatNumber(double v);

// A text in double quotes with \", \\, \n, \t, \r and \xNN for other control characters;
// everything else (UTF-8 included) passes through as it is.
std::string quoteText(std::string_view text);

}  // namespace platform
