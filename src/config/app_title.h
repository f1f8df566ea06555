#pragma once

namespace vantorel {

// The program's own name as the system shows it (window owner, panel titles), and the
// lower-case form its placeholder windows carry as their title, by which the window list
// tells them apart.
inline constexpr const char* kAppTitle = "Vantorel";
inline constexpr const char* kAppTitleLower = "vantorel";

}  // namespace vantorel
