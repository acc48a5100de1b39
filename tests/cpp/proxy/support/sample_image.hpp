// A one-pixel PNG as a page sends it: a data URL the proxy accepts as an image.
#pragma once

#include <string>

namespace quorvex::testing {

inline const std::string kPngDataUrl =
    "data:image/"
    "png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg"
    "==";

}  // namespace quorvex::testing
