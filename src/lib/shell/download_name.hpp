// Where a page's download lands: the name a page suggests is reduced to a plain
// file name (never a path), and a name already taken in the folder gets a
// number, "report (1).pdf", so nothing the user has is ever overwritten.
#pragma once

#include <string>
#include <string_view>

namespace quorvex::shell {

// The suggested name as one file name: no folders, no control characters, not
// "." or ".."; "download" when nothing usable is left.
std::string plain_file_name(std::string_view suggested);

// The `attempt`-th candidate for `name`: attempt 0 is the name itself, attempt
// n > 0 puts " (n)" before the last extension: "report.pdf" -> "report (2).pdf".
std::string numbered_file_name(std::string_view name, int attempt);

}  // namespace quorvex::shell
