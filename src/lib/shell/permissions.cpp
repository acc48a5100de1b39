/*
 * Keeps a set of granted capabilities per window label; whatever was not granted is refused.
 */
#include "permissions.hpp"

namespace quorvex::shell {

void PermissionTable::grant(const std::string& window_label, Capability capability) {
  grants_[window_label].insert(capability);
}

bool PermissionTable::allows(const std::string& window_label, Capability capability) const {
  // A lookup with find leaves the table unchanged, so an unknown label is refused without gaining
  // an entry.
  auto found = grants_.find(window_label);
  return found != grants_.end() && found->second.contains(capability);
}

PermissionTable default_permissions() {
  PermissionTable table;
  table.grant("main", Capability::microphone);
  table.grant("main", Capability::camera);
  return table;
}

}  // namespace quorvex::shell
