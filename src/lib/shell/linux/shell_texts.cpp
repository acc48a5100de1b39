#include "shell_texts.hpp"

#include <glib.h>
#include <libintl.h>

#include <filesystem>

namespace quorvex::shell::linux_backend {
namespace {

constexpr const char* kDomain = "quorvex";
constexpr const char* kCatalogue = "zh_CN/LC_MESSAGES/quorvex.mo";

// An installed shell reads the catalogues beside it (bin/../share/locale);
// one run from its build tree reads the ones the build compiled.
std::filesystem::path catalogue_folder() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto installed = executable.parent_path().parent_path() / "share" / "locale";
    if (std::filesystem::exists(installed / kCatalogue, error)) return installed;
  }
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
