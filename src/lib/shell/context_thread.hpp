// Builds the application context (identity, window record, permission table,
// asset table) on a dedicated one-shot thread with an 8 MiB stack, so that its
// construction never depends on how much stack the caller's thread has left.
// The context is ordinary code; the embedded asset table it points to is
// static data written by quorvex-embed at build time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "app_context.hpp"

namespace quorvex::shell {

inline constexpr std::size_t kContextThreadStackBytes = std::size_t{8} * 1024 * 1024;

struct ContextBuild {
  enum class Outcome { built, thread_unavailable, panicked };
  Outcome outcome = Outcome::panicked;
  std::unique_ptr<AppContext> context;  // set when built
  std::string error;                    // the reason otherwise
};

// Runs `build` on a one-shot thread named "context-create" and waits for it.
// An exception escaping `build` is caught on that thread and reported as `panicked`.
ContextBuild build_context_on_large_stack(
    const std::function<std::unique_ptr<AppContext>()>& build);

}  // namespace quorvex::shell
