// The content security policy of every page of a page set, made once. The
// page-set build hashes each page's inline scripts and event-handler
// attributes (scripts/page-script-hashes.js) into a list beside the pages; a
// page's policy allows exactly those, so inline code changed after the build
// does not run, and nothing is hashed while answering.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "asset_store.hpp"

namespace quorvex::store {

// Where the build writes the list, as a key of the page set.
inline constexpr std::string_view kPageScriptHashesKey = "/page-script-hashes.txt";

class PagePolicies {
 public:
  // The policies from the list in `pages`; without a list, no page may run
  // inline code. Throws std::runtime_error naming the line when the list is
  // not one the build writes.
  explicit PagePolicies(const AssetSource& pages);

  // The same from the list's text.
  static PagePolicies from_list(std::string_view list);

  // The policy of the HTML page at `key`; a page the list does not name may
  // run no inline code.
  const std::string& policy_for(std::string_view key) const;

  // How many pages the list names (0 when the page set has no list).
  std::size_t pages() const noexcept { return policies_.size(); }

 private:
  PagePolicies() = default;

  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
      return std::hash<std::string_view>{}(key);
    }
  };
  std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> policies_;
};

}  // namespace quorvex::store
