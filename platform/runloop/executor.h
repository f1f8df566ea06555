#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/runloop/completion.h"

namespace platform {

// Runs a job off the main thread: in Virtual mode as an item of the main run loop, in
// RealThreads mode on a small pool of worker threads. An exception escaping the job is
// reported on standard error. An empty job is refused with std::invalid_argument.
void runInBackground(std::function<void()> job);

// How many worker threads the RealThreads pool runs.
unsigned backgroundThreadCount();

// `auto value = co_await onBackground([] { return work(); });` runs the work through
// runInBackground and resumes the awaiting task on the main loop with its value, or with
// its exception.
template <class F>
Future<std::invoke_result_t<F&>> onBackground(F work) {
    using R = std::invoke_result_t<F&>;
    auto completion = makeCompletion<R>();
    runInBackground(
        [promise = std::move(completion.promise), work = std::make_shared<F>(std::move(work))]() mutable {
            // The exception is handed over after its handler has ended, so that this thread
            // keeps no reference to it once the awaiting task has it.
            std::exception_ptr error;
            try {
                if constexpr (std::is_void_v<R>) {
                    (*work)();
                    promise.fulfill();
                } else {
                    promise.fulfill((*work)());
                }
                return;
            } catch (...) {
                error = std::current_exception();
            }
            promise.fail(std::move(error));
        });
    return std::move(completion.future);
}

namespace detail {
// Finishes the pool's jobs and joins its threads (used when leaving RealThreads mode).
void shutdownBackgroundPool();
}  // namespace detail

}  // namespace platform
