#pragma once

#include <cstdint>

namespace vantorel::links {

// Addresses the settings popup opens; they are settings of the build, kept here in one place.
inline constexpr const char* kHelpSite = "https://vantorel.pellworth.example/";
inline constexpr const char* kMakerSite = "https://pellworth.example/";
// The App Store's web pages: the application's page is kStoreSite + kStoreAppPath + the
// store identifier in decimal.
inline constexpr const char* kStoreSite = "https://apps.apple.com";
inline constexpr const char* kStoreAppPath = "/app/id";
inline constexpr std::uint64_t kStoreIdentifier = 6450118304;
inline constexpr const char* kWriteReviewQuery = "?action=write-review";

}  // namespace vantorel::links
