// The WebSocket transport on Boost.Beast, for one kind of stream: plain TCP
// or TLS over TCP. The class is declared here; its steps are defined in
// websocket_transport_open.ipp (resolve, connect, TLS and WebSocket
// handshakes) and websocket_transport_io.ipp (reading, writing, closing).
// Each step that instantiates a large part of Beast for its stream (the
// WebSocket handshake, reading, writing, closing) is compiled in one unit
// named below and only called from the others, so no unit holds more than
// one or two of them and a debug build's units stay small. Included by the
// transport's units only.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <type_traits>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "platform/core/log.hpp"
#include "platform/net/websocket_transport.hpp"

namespace engine::net::beast_transport {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// The buffer outgoing messages are masked into, per connection.
inline constexpr size_t kWriteBufferBytes = 64 * 1024;

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// The reason a transport gives for an error (websocket_transport_plain.cpp).
std::string Describe(const error_code& ec);
// The client's TLS settings: verification against the system's trust store
// and the settings' CA file (websocket_transport_tls.cpp).
ssl::context MakeTlsContext(const TransportSettings& settings);

std::shared_ptr<WebSocketTransport> MakePlain(asio::io_context& io, const Url& url, const TransportSettings& settings,
                                              WebSocketTransport::Events events);
std::shared_ptr<WebSocketTransport> MakeTls(asio::io_context& io, const Url& url, const TransportSettings& settings,
                                            WebSocketTransport::Events events);

template <class Stream>
class BeastTransport final : public WebSocketTransport, public std::enable_shared_from_this<BeastTransport<Stream>> {
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

 public:
  BeastTransport(asio::io_context& io, const Url& url, const TransportSettings& settings, Events events)
      : url_(url), settings_(settings), events_(std::move(events)), resolver_(io), holdTimer_(io),
        tls_(MakeTlsContextFor(settings)), ws_(MakeStream(io)) {}

  void Connect(const std::string& target) override;

  void Send(std::string text, std::function<void()> written) override;

  void Close(std::function<void()> done) override;

  void Abort() override;

 private:
  static std::unique_ptr<ssl::context> MakeTlsContextFor(const TransportSettings& settings) {
    if constexpr (kTls) return std::make_unique<ssl::context>(MakeTlsContext(settings));
    return nullptr;
  }

  Stream MakeStream(asio::io_context& io) {
    if constexpr (kTls) return Stream(io, *tls_);
    else return Stream(io);
  }

  bool Stopped(const error_code& ec);

  void Fail(const std::string& reason);

  // Closes the socket and hands `done` back; every pending operation ends aborted.
  void Finish();

  void OnResolved(error_code ec, tcp::resolver::results_type results);

  void OnConnected(error_code ec);

  void OnSecured(error_code ec);

  void OnHandshake(error_code ec);

  void ReadNext();

  void OnRead(error_code ec);

  void ReadWhenWelcome();

  void WriteNext();

  void OnWritten(error_code ec);

  // The front message went out whole: its sender hears of it.
  void PopWritten();

  // TCP_CORK on or off (where the system has it).
  void Cork(bool on);

  void StartClose();

  Url url_;
  TransportSettings settings_;
  Events events_;
  std::string target_;
  tcp::resolver resolver_;
  asio::steady_timer holdTimer_;
  std::unique_ptr<ssl::context> tls_;  // outlives ws_, which refers to it
  Stream ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::deque<std::function<void()>> written_;  // one per queued message; may be empty
  bool open_ = false;
  bool writing_ = false;
  bool corked_ = false;
  bool closing_ = false;
  bool done_ = false;  // closed, aborted or failed: no more events
  std::function<void()> closeDone_;
};

// The heavy steps, each compiled once, in the unit named beside it.
extern template void BeastTransport<PlainStream>::OnSecured(error_code);  // websocket_transport_plain.cpp
extern template void BeastTransport<PlainStream>::ReadNext();             // websocket_transport_plain_io.cpp
extern template void BeastTransport<PlainStream>::WriteNext();            // websocket_transport_plain_io.cpp
extern template void BeastTransport<PlainStream>::StartClose();           // websocket_transport_plain_io.cpp
extern template void BeastTransport<TlsStream>::OnSecured(error_code);    // websocket_transport_tls_handshake.cpp
extern template void BeastTransport<TlsStream>::ReadNext();               // websocket_transport_tls_read.cpp
extern template void BeastTransport<TlsStream>::WriteNext();              // websocket_transport_tls_write.cpp
extern template void BeastTransport<TlsStream>::StartClose();             // websocket_transport_tls.cpp

}  // namespace engine::net::beast_transport
