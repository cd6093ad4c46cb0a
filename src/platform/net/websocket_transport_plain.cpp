// The plain (ws) transport: the object, its error reasons and its
// handshakes; its reading, writing and closing are compiled in
// websocket_transport_plain_io.cpp.
#include "platform/net/websocket_transport_io.ipp"
#include "platform/net/websocket_transport_open.ipp"

namespace engine::net::beast_transport {

std::string Describe(const error_code& ec) {
  // The peer went away, politely or not: what the protocol calls a transport close.
  if (ec == websocket::error::closed || ec == asio::error::eof || ec == asio::error::connection_reset ||
      ec == asio::error::broken_pipe) {
    return "transport close";
  }
  if (ec == websocket::error::message_too_big || ec == beast::http::error::body_limit) return "transport error: message too big";
  if (ec == beast::error::timeout) return "transport error: timed out";
  return "transport error: " + ec.message();
}

template void BeastTransport<PlainStream>::OnSecured(error_code);

std::shared_ptr<WebSocketTransport> MakePlain(asio::io_context& io, const Url& url, const TransportSettings& settings,
                                              WebSocketTransport::Events events) {
  return std::make_shared<BeastTransport<PlainStream>>(io, url, settings, std::move(events));
}

}  // namespace engine::net::beast_transport
