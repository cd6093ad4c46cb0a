// The TLS transport's reading.
#include "platform/net/websocket_transport_io.ipp"
#include "platform/net/websocket_transport_open.ipp"

namespace engine::net::beast_transport {

template void BeastTransport<TlsStream>::ReadNext();

}  // namespace engine::net::beast_transport
