// The TLS transport's reading, writing and closing (its handshakes are in
// websocket_transport_tls.cpp).
#include "platform/net/websocket_transport_io.ipp"

namespace engine::net::beast_transport {

// An explicit instantiation needs the member's body in view. This unit includes
// websocket_transport_io.ipp alone, so a member defined in websocket_transport_open.ipp cannot be
// added to this list without including that file too.
template void BeastTransport<TlsStream>::Send(std::string, std::function<void()>);
template void BeastTransport<TlsStream>::Close(std::function<void()>);
template void BeastTransport<TlsStream>::Abort();
template bool BeastTransport<TlsStream>::Stopped(const error_code&);
template void BeastTransport<TlsStream>::Fail(const std::string&);
template void BeastTransport<TlsStream>::Finish();
// The header declares this member extern for TlsStream, so units that merely call it emit no body
// and leave the linker to find one.
template void BeastTransport<TlsStream>::ReadNext();
template void BeastTransport<TlsStream>::OnRead(error_code);
template void BeastTransport<TlsStream>::ReadWhenWelcome();
template void BeastTransport<TlsStream>::WriteNext();
template void BeastTransport<TlsStream>::OnWritten(error_code);
template void BeastTransport<TlsStream>::PopWritten();
template void BeastTransport<TlsStream>::StartClose();

}  // namespace engine::net::beast_transport
