// The WebSocket transport on Boost.Beast, for one kind of stream: plain TCP
// (websocket_transport_plain.cpp) or TLS over TCP
// (websocket_transport_tls.cpp). Each kind is made in its own file, so the
// two heavy instantiations of Beast's stream compile apart. Included by
// those two files only.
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

  void Connect(const std::string& target) override {
    target_ = target;
    beast::get_lowest_layer(ws_).expires_after(settings_.handshakeTimeout);
    resolver_.async_resolve(url_.host, std::to_string(url_.port),
                            [self = this->shared_from_this()](error_code ec, tcp::resolver::results_type results) {
                              self->OnResolved(ec, std::move(results));
                            });
  }

  void Send(std::string text, std::function<void()> written) override {
    if (done_) return;
    queue_.push_back(std::move(text));
    written_.push_back(std::move(written));
    if (open_ && !writing_) WriteNext();
  }

  void Close(std::function<void()> done) override {
    if (done_) {
      if (done) done();
      return;
    }
    done_ = true;
    closeDone_ = std::move(done);
    if (!open_) return Finish();
    closing_ = true;
    if (!writing_) StartClose();
  }

  void Abort() override {
    done_ = true;
    Finish();
  }

 private:
  static std::unique_ptr<ssl::context> MakeTlsContextFor(const TransportSettings& settings) {
    if constexpr (kTls) return std::make_unique<ssl::context>(MakeTlsContext(settings));
    return nullptr;
  }

  Stream MakeStream(asio::io_context& io) {
    if constexpr (kTls) return Stream(io, *tls_);
    else return Stream(io);
  }

  bool Stopped(const error_code& ec) {
    if (done_) return true;
    if (ec) Fail(Describe(ec));
    return static_cast<bool>(ec);
  }

  void Fail(const std::string& reason) {
    if (done_) return;
    done_ = true;
    Finish();
    if (events_.closed) events_.closed(reason);
  }

  // Closes the socket and hands `done` back; every pending operation ends aborted.
  void Finish() {
    error_code ignored;
    resolver_.cancel();
    holdTimer_.cancel();
    beast::get_lowest_layer(ws_).socket().close(ignored);
    if (auto done = std::exchange(closeDone_, nullptr)) done();
  }

  void OnResolved(error_code ec, tcp::resolver::results_type results) {
    if (Stopped(ec)) return;
    beast::get_lowest_layer(ws_).async_connect(results, [self = this->shared_from_this()](error_code ec, auto) {
      self->OnConnected(ec);
    });
  }

  void OnConnected(error_code ec) {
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
      ws_.next_layer().async_handshake(ssl::stream_base::client, [self = this->shared_from_this()](error_code ec) {
        self->OnSecured(ec);
      });
    } else {
      OnSecured({});
    }
  }

  void OnSecured(error_code ec) {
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
    ws_.text(true);
    ws_.async_handshake(url_.HostHeader(), target_, [self = this->shared_from_this()](error_code ec) {
      self->OnHandshake(ec);
    });
  }

  void OnHandshake(error_code ec) {
    if (Stopped(ec)) return;
    open_ = true;
    if (events_.opened) events_.opened();
    if (done_) return;
    if (!queue_.empty() && !writing_) WriteNext();
    ReadNext();
  }

  void ReadNext() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(error_code ec) {
    if (Stopped(ec)) return;
    if (!ws_.got_text()) {
      Log::Error("socket.io: binary WebSocket frame of " + std::to_string(buffer_.size()) + " bytes ignored");
    } else if (events_.text) {
      events_.text(beast::buffers_to_string(buffer_.data()));
    }
    buffer_.consume(buffer_.size());
    if (!done_) ReadWhenWelcome();
  }

  void ReadWhenWelcome() {
    if (!settings_.holdReading || !settings_.holdReading()) return ReadNext();
    holdTimer_.expires_after(settings_.holdRecheck);
    holdTimer_.async_wait([self = this->shared_from_this()](error_code ec) {
      if (!ec && !self->done_) self->ReadWhenWelcome();
    });
  }

  void WriteNext() {
    writing_ = true;
    ws_.async_write(asio::buffer(queue_.front()), [self = this->shared_from_this()](error_code ec, size_t) {
      self->OnWritten(ec);
    });
  }

  void OnWritten(error_code ec) {
    writing_ = false;
    if (closing_ && !ec) {
      PopWritten();
      if (!queue_.empty()) return WriteNext();
      return StartClose();
    }
    if (Stopped(ec)) return;
    PopWritten();
    if (!queue_.empty()) WriteNext();
  }

  // The front message went out whole: its sender hears of it.
  void PopWritten() {
    queue_.pop_front();
    auto written = std::move(written_.front());
    written_.pop_front();
    if (written) written();
  }

  void StartClose() {
    ws_.async_close(websocket::close_code::normal, [self = this->shared_from_this()](error_code) { self->Finish(); });
  }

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
  bool closing_ = false;
  bool done_ = false;  // closed, aborted or failed: no more events
  std::function<void()> closeDone_;
};

}  // namespace engine::net::beast_transport
