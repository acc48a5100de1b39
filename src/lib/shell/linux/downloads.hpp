// Files the pages download (a generated PDF or spreadsheet behind a blob: link)
// land in the user's download folder under the name the page suggests; a name
// already taken gets a number, nothing is overwritten, and a notice over the
// page says where the file went or why it could not be saved.
#pragma once

#include <webkit2/webkit2.h>

namespace quorvex::shell::linux_backend {

// Handles every download that starts in `context`.
void handle_downloads(WebKitWebContext* context);

}  // namespace quorvex::shell::linux_backend
