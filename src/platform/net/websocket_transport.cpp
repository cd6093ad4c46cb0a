/*
 * Chooses the stream type once, from the Url's scheme: wss and https get the TLS transport, ws and
 * http the plain one. Callers hold the common interface either way.
 */
#include "platform/net/websocket_transport.hpp"

#include "platform/net/websocket_transport_beast.hpp"

namespace engine::net {

std::shared_ptr<WebSocketTransport> WebSocketTransport::Create(boost::asio::io_context& io, const Url& url,
                                                               const TransportSettings& settings, Events events) {
  if (url.Secure()) return beast_transport::MakeTls(io, url, settings, std::move(events));
  return beast_transport::MakePlain(io, url, settings, std::move(events));
}

}  // namespace engine::net
