#include "shell_texts.hpp"

#include <glib.h>
#include <libintl.h>

#include <filesystem>

namespace quorvex::shell::linux_backend {
namespace {

constexpr const char* kDomain = "quorvex";
constexpr const char* kCatalogue = "zh_CN/LC_MESSAGES/quorvex.mo";

// An installed shell reads the catalogues installed with it; one run from its
// build tree (tests, development) reads the ones the build compiled.
std::filesystem::path catalogue_folder() {
#ifdef QUORVEX_INSTALLED_LOCALE_DIR
  std::filesystem::path installed = QUORVEX_INSTALLED_LOCALE_DIR;
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path build_tree = QUORVEX_BUILD_LOCALE_DIR;
  // A test build runs from its tree; the installed one from anywhere else.
  const bool in_build_tree =
      !error && executable.string().rfind(build_tree.parent_path().string(), 0) == 0;
  if (!in_build_tree && std::filesystem::exists(installed / kCatalogue, error)) return installed;
#endif
  return QUORVEX_BUILD_LOCALE_DIR;
}

}  // namespace

void init_shell_texts() {
  bindtextdomain(kDomain, catalogue_folder().c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
}

const char* tr(const char* english) { return dgettext(kDomain, english); }

std::string tr(const char* english,
               std::initializer_list<std::pair<const char*, std::string>> values) {
  std::string text = tr(english);
  for (const auto& [name, value] : values) {
    const std::string marker = std::string("{") + name + "}";
    for (auto at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size())) {
      text.replace(at, marker.size(), value);
    }
  }
  return text;
}

}  // namespace quorvex::shell::linux_backend
