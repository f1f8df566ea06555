#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>

#include "tests/platform/x11/x11_session.h"

namespace vantorel::testing {

// A test suite that shares one X desktop among its tests (started before the first test,
// ended after the last one) and skips when the programs it needs are not installed.
template <class Tag>
class X11Suite : public ::testing::Test {
protected:
    static X11Session::Options options() { return X11Session::Options{}; }
    static void SetUpTestSuite() {
        if (X11Session::missingProgram()) return;
        try {
            session_ = std::make_unique<X11Session>(Tag::options());
        } catch (const std::exception& e) {
            startError_ = e.what();
        }
    }
    static void TearDownTestSuite() { session_.reset(); }
    void SetUp() override {
        if (const auto missing = X11Session::missingProgram()) GTEST_SKIP() << "not installed: " << *missing;
        ASSERT_TRUE(session_) << "the X desktop did not start: " << startError_;
    }
    static bool hasSession() { return session_ != nullptr; }
    static X11Session& session() { return *session_; }

    static inline std::unique_ptr<X11Session> session_;
    static inline std::string startError_;
};

}  // namespace vantorel::testing
