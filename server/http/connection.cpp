// Starts serving one accepted socket: the client's address, no Nagle delay,
// and the stream type the server was set up with (plain or TLS). The
// connection itself is in http/connection.hpp.
#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "http/server_core.hpp"

namespace quorvex::server {
namespace {

using tcp = net::ip::tcp;

std::string lowest_peer(const tcp::socket& socket) {
  boost::system::error_code error;
  const tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return "unknown";
  net::ip::address address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

}  // namespace

void start_connection(const std::shared_ptr<HttpServer::Core>& core, const Listener& listener,
                      tcp::socket socket) {
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  const std::string peer = lowest_peer(socket);
  if (core->tls) {
    start_tls_connection(core, listener, std::move(socket), peer);
  } else {
    start_plain_connection(core, listener, std::move(socket), peer);
  }
}

}  // namespace quorvex::server
