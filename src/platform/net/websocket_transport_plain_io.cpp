// The plain transport's reading, writing and closing (the rest is in
// websocket_transport_plain.cpp).
#include "platform/net/websocket_transport_io.ipp"
#include "platform/net/websocket_transport_open.ipp"

namespace engine::net::beast_transport {

template void BeastTransport<PlainStream>::ReadNext();
template void BeastTransport<PlainStream>::WriteNext();
template void BeastTransport<PlainStream>::StartClose();

}  // namespace engine::net::beast_transport
