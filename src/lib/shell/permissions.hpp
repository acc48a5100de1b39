// What each window may be granted when its pages ask the web view for a device.
#pragma once

#include <map>
#include <set>
#include <string>

namespace quorvex::shell {

enum class Capability { microphone, camera };

class PermissionTable {
 public:
  void grant(const std::string& window_label, Capability capability);
  [[nodiscard]] bool allows(const std::string& window_label, Capability capability) const;

 private:
  std::map<std::string, std::set<Capability>> grants_;
};

// `main` may use the microphone (dictation) and the camera (photo capture); nothing else.
PermissionTable default_permissions();

}  // namespace quorvex::shell
