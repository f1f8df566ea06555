#include "platform/base/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace platform {
namespace {

TEST(ValueConversion, ExactRules) {
    struct Case {
        const char* name;
        Value v;
        std::optional<double> asDouble;
        std::optional<std::int64_t> asInteger;
        std::optional<bool> asBool;
    };
    // A double becomes an integer only when it is whole and fits int64: 40.0 gives 40, while 12.5
    // and 2^63 give nothing. Only 0, 1 and true read as booleans; the integer 2 does not.
    const Case cases[] = {
        {"integer 7", Value(7), 7.0, 7, std::nullopt},
        {"double 12.5", Value(12.5), 12.5, std::nullopt, std::nullopt},
        {"double 40.0", Value(40.0), 40.0, 40, std::nullopt},
        {"integer 1", Value(1), 1.0, 1, true},
        {"integer 0", Value(0), 0.0, 0, false},
        {"integer 2", Value(2), 2.0, 2, std::nullopt},
        {"double 1.0", Value(1.0), 1.0, 1, true},
        {"bool true", Value(true), 1.0, 1, true},
        {"text false", Value("false"), std::nullopt, std::nullopt, std::nullopt},
        {"text 7", Value("7"), std::nullopt, std::nullopt, std::nullopt},
        {"date", Value(Date{5}), std::nullopt, std::nullopt, std::nullopt},
        {"dictionary", Value(Dictionary{{"a", Value(1)}}), std::nullopt, std::nullopt, std::nullopt},
        {"list", Value(List{Value(1)}), std::nullopt, std::nullopt, std::nullopt},
        {"nan", Value(std::nan("")), std::nan(""), std::nullopt, std::nullopt},
        {"huge", Value(1e300), 1e300, std::nullopt, std::nullopt},
        {"2^63", Value(9223372036854775808.0), 9223372036854775808.0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = c.v.toDouble();
        ASSERT_EQ(d.has_value(), c.asDouble.has_value());
        // NaN never compares equal to itself, so for the NaN row the test only checks that some
        // double came back.
        if (d && !std::isnan(*c.asDouble)) {
            EXPECT_EQ(*d, *c.asDouble);
        }
        EXPECT_EQ(c.v.toInteger(), c.asInteger);
        EXPECT_EQ(c.v.toBoolean(), c.asBool);
    }
}

TEST(ValueEquality, DeepAndKindSensitive) {
    const Value a(Dictionary{{"X", Value(1)}, {"L", Value(List{Value("t"), Value(2.5)})}});
    const Value b(Dictionary{{"X", Value(1)}, {"L", Value(List{Value("t"), Value(2.5)})}});
    const Value c(Dictionary{{"X", Value(1.0)}, {"L", Value(List{Value("t"), Value(2.5)})}});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);  // an integer and a double are different values
}

TEST(ValueDescribe, ReadableAndDeterministic) {
    EXPECT_EQ(Value(262.5).describe(), "262.5");
    EXPECT_EQ(Value(10.0).describe(), "10");
    EXPECT_EQ(Value(7).describe(), "7");
    EXPECT_EQ(Value(true).describe(), "true");
    // Text is wrapped in quotes, and quotes inside it are escaped with a backslash.
    EXPECT_EQ(Value("a \"b\"").describe(), "\"a \\\"b\\\"\"");
    // Keys print sorted, a before b, although b was given first.
    EXPECT_EQ(Value(Dictionary{{"b", Value(2)}, {"a", Value(1)}}).describe(), "{a=1, b=2}");
}

TEST(FormatNumber, ShortestTextThatReadsBack) {
    const double values[] = {0.1, 1.0 / 3.0, 1e-7, 123456789012.5, -0.0, 0.0225, 1.5707963267948966};
    for (double v : values) {
        const std::string s = formatNumber(v);
        // Parsing the text with stod must give back exactly the same double, so no digit that
        // matters is dropped.
        EXPECT_EQ(std::stod(s), v) << s;
    }
    // Whole values print with no fraction or exponent.
    EXPECT_EQ(formatNumber(150), "150");
    EXPECT_EQ(formatNumber(-3), "-3");
    EXPECT_EQ(formatNumber(0.5), "0.5");
}

}  // namespace
}  // namespace platform
