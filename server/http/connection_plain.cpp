// The connection over plain TCP (the template is in http/connection.hpp).
#include "http/connection.hpp"

namespace quorvex::server {

void start_plain_connection(const std::shared_ptr<HttpServer::Core>& core, const Listener& listener,
                            net::ip::tcp::socket socket, const std::string& peer) {
  connection_detail::spawn(core, listener, boost::beast::tcp_stream(std::move(socket)), peer);
}

}  // namespace quorvex::server
