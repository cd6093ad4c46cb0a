// The TLS transport's WebSocket handshake (an HTTP exchange over TLS, the
// largest of its steps).
#include "platform/net/websocket_transport_io.ipp"
#include "platform/net/websocket_transport_open.ipp"

namespace engine::net::beast_transport {

template void BeastTransport<TlsStream>::OnSecured(error_code);

}  // namespace engine::net::beast_transport
