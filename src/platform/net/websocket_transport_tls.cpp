// The TLS transport: its context, the object, connecting with the TLS
// handshake, and closing. Its WebSocket handshake, reading and writing are
// compiled in websocket_transport_tls_handshake.cpp, _tls_read.cpp and
// _tls_write.cpp.
#include "platform/net/websocket_transport_io.ipp"
#include "platform/net/websocket_transport_open.ipp"

namespace engine::net::beast_transport {

ssl::context MakeTlsContext(const TransportSettings& settings) {
  ssl::context ctx(ssl::context::tls_client);
  ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                  ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  if (!settings.tlsVerify) {
    ctx.set_verify_mode(ssl::verify_none);
    return ctx;
  }
  ctx.set_verify_mode(ssl::verify_peer);
  error_code ec;
  ctx.set_default_verify_paths(ec);
  if (ec) Log::Error("socket.io: cannot load the system's certificates: " + ec.message());
  if (!settings.tlsCaFile.empty()) {
    ctx.load_verify_file(settings.tlsCaFile, ec);
    if (ec) Log::Error("socket.io: cannot load CA file " + settings.tlsCaFile + ": " + ec.message());
  }
  return ctx;
}

template void BeastTransport<TlsStream>::StartClose();

std::shared_ptr<WebSocketTransport> MakeTls(asio::io_context& io, const Url& url, const TransportSettings& settings,
                                            WebSocketTransport::Events events) {
  return std::make_shared<BeastTransport<TlsStream>>(io, url, settings, std::move(events));
}

}  // namespace engine::net::beast_transport
