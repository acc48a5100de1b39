/*
 * Layers a command's settings so that a later source overrides an earlier one. The finishing step
 * runs after the last command-line value is in, because it fills what is still empty and checks
 * the combined result.
 */
#include "cli/settings_from_options.hpp"

#include "core/settings_loader.hpp"

namespace quorvex::server {
namespace {

Settings base_settings(const CommonOptions& common) {
  Settings settings;
  if (common.config_file) load_config_file(settings, *common.config_file);
  apply_environment(settings, process_environment());
  if (common.data_dir) settings.data_dir = *common.data_dir;
  return settings;
}

}  // namespace

Settings settings_for_serve(const ServeOptions& options) {
  Settings settings = base_settings(options.common);
  settings.development = options.development;
  // Replaces host and port together; a malformed address throws ConfigError.
  if (options.listen) apply_listen_address(settings, *options.listen);
  if (options.pages_dir) settings.pages_dir = *options.pages_dir;
  finish_settings(settings, process_environment());
  return settings;
}

Settings settings_for_admin(const AdminOptions& options) {
  Settings settings = base_settings(options.common);
  finish_settings(settings, process_environment());
  return settings;
}

}  // namespace quorvex::server
