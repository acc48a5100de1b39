// The private origin the embedded page set is served from.
#pragma once

#include <string_view>

namespace quorvex::shell {

inline constexpr std::string_view kPageScheme = "quorvex";
inline constexpr std::string_view kPageOrigin = "quorvex://localhost";

// Development builds load the pages from the local development page server instead.
inline constexpr std::string_view kDevelopmentOrigin = "http://127.0.0.1:8001";

}  // namespace quorvex::shell
