/*
 * Builds a fixed window description where only the start URL varies: page_origin, without trailing
 * slash, gets the page's path appended.
 */
#include "window_record.hpp"

namespace quorvex::shell {

WindowRecord main_window_record(std::string_view page_origin) {
  return WindowRecord{
      .label = "main",
      .title = "Quorvex",
      .start_url = std::string(page_origin) + "/pages/app.html",
      .inner_size = {1280, 800},
      .min_inner_size = {960, 600},
      .resizable = true,
      .decorated = true,
  };
}

}  // namespace quorvex::shell
