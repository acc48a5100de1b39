// Passwords that appear at the top of every leaked-password list; they are
// refused whatever their length.
#pragma once

#include <string_view>

namespace quorvex::server {

// Compared without regard to ASCII case.
bool is_common_password(std::string_view password);

}  // namespace quorvex::server
