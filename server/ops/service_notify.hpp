// Tells the service manager how the server is doing (systemd's notify
// protocol: one datagram "READY=1" or "STOPPING=1" to the socket named by
// $NOTIFY_SOCKET). Outside a service (no NOTIFY_SOCKET) it does nothing.
#pragma once

#include <string>
#include <string_view>

namespace quorvex::server {

// Sends `state` to the service manager. True when it was sent or there is no
// service manager to tell; false (with `error` set) when the socket refused it.
bool notify_service_manager(std::string_view state, std::string& error);

}  // namespace quorvex::server
