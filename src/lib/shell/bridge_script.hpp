// The script injected at document start into every page of the window: it
// publishes the shell's two presence markers, `window.__QUORVEX__` and
// `window.__QUORVEX_INTERNALS__`. They describe the shell and offer no commands.
#pragma once

#include <string>

#include "app_identity.hpp"

namespace quorvex::shell {

std::string bridge_script(const AppIdentity& identity);

}  // namespace quorvex::shell
