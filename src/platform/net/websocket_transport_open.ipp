// Part of the Beast transport (websocket_transport_beast.hpp): resolving, connecting and the handshakes.
// Included by the units that instantiate the transport.
#pragma once

#include "platform/net/websocket_transport_beast.hpp"

namespace engine::net::beast_transport {

template <class Stream>
void BeastTransport<Stream>::Connect(const std::string& target) {
  target_ = target;
  beast::get_lowest_layer(ws_).expires_after(settings_.handshakeTimeout);
  // An address needs no resolving, and Asio resolves on a thread of its own
  // (started at the first resolve, joined when the network loop ends).
  error_code notAddress;
  const auto address = asio::ip::make_address(url_.host, notAddress);
  if (!notAddress) {
    beast::get_lowest_layer(ws_).async_connect(tcp::endpoint(address, url_.port),
                                               [self = this->shared_from_this()](error_code ec) { self->OnConnected(ec); });
    return;
  }
  resolver_.async_resolve(url_.host, std::to_string(url_.port),
                          [self = this->shared_from_this()](error_code ec, tcp::resolver::results_type results) {
                            self->OnResolved(ec, std::move(results));
                          });
}

template <class Stream>
void BeastTransport<Stream>::OnResolved(error_code ec, tcp::resolver::results_type results) {
  if (Stopped(ec)) return;
  beast::get_lowest_layer(ws_).async_connect(results, [self = this->shared_from_this()](error_code connected, auto) {
    self->OnConnected(connected);
  });
}

template <class Stream>
void BeastTransport<Stream>::OnConnected(error_code ec) {
  if (Stopped(ec)) return;
  beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ec);
  if constexpr (kTls) {
    // Server names travel for host names only; an address literal has none.
    error_code notAddress;
    asio::ip::make_address(url_.host, notAddress);
    if (notAddress && !SSL_set_tlsext_host_name(ws_.next_layer().native_handle(), url_.host.c_str())) {
      return Fail("transport error: cannot set the TLS server name");
    }
    if (settings_.tlsVerify) ws_.next_layer().set_verify_callback(ssl::host_name_verification(url_.host));
    ws_.next_layer().async_handshake(ssl::stream_base::client, [self = this->shared_from_this()](error_code secured) {
      self->OnSecured(secured);
    });
  } else {
    OnSecured({});
  }
}

template <class Stream>
void BeastTransport<Stream>::OnSecured(error_code ec) {
  if (Stopped(ec)) return;
  // From here Beast's own timeouts govern: the handshake and the closing
  // handshake are bounded, an idle link is the pings' business.
  beast::get_lowest_layer(ws_).expires_never();
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = settings_.handshakeTimeout;
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  ws_.set_option(timeouts);
  ws_.set_option(websocket::stream_base::decorator(
      [ua = settings_.userAgent](websocket::request_type& req) { req.set(beast::http::field::user_agent, ua); }));
  ws_.read_message_max(settings_.maxMessageSize);
  ws_.auto_fragment(false);
  // A client masks what it sends through this buffer, and each buffer-full
  // is one write to the socket: at Beast's 4 KB a 1 MB message went out as
  // 256 writes, which the server read as as many pieces (it spent about a
  // third more processor time per large message than for a client writing
  // it whole).
  ws_.write_buffer_bytes(kWriteBufferBytes);
  ws_.text(true);
  ws_.async_handshake(url_.HostHeader(), target_, [self = this->shared_from_this()](error_code upgraded) {
    self->OnHandshake(upgraded);
  });
}

template <class Stream>
void BeastTransport<Stream>::OnHandshake(error_code ec) {
  if (Stopped(ec)) return;
  open_ = true;
  if (events_.opened) events_.opened();
  if (done_) return;
  if (!queue_.empty() && !writing_) WriteNext();
  ReadNext();
}
}  // namespace engine::net::beast_transport
