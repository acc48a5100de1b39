// The one window the shell opens, as data: created from this record at start-up.
#pragma once

#include <string>

namespace quorvex::shell {

struct Size {
  int width = 0;
  int height = 0;
};

struct WindowRecord {
  std::string label;
  std::string title;
  std::string start_url;  // absolute
  Size inner_size;        // the web view area, in logical pixels
  Size min_inner_size;
  bool resizable = true;  // a resizable window can also be maximized and made full screen
  bool decorated = true;
};

// The record of the window `main`; `page_origin` is where the start page is loaded from.
WindowRecord main_window_record(std::string_view page_origin);

}  // namespace quorvex::shell
