// One WebSocket connection (ws or wss) on the socket.io client's network
// thread, over Boost.Beast: resolve, TCP connect, TLS with certificate and
// host-name checks, the WebSocket handshake, then a read loop and a write
// queue. Every call and every event happens on the thread running the
// io_context. A transport is used for one connection attempt and dropped.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/url.hpp"

namespace boost::asio {
class io_context;
}

namespace engine::net {

struct TransportSettings {
  size_t maxMessageSize = 1 << 20;  // a bigger incoming message fails the connection
  std::chrono::milliseconds handshakeTimeout{20000};
  // TLS: the peer's certificate chain and host name are checked against the
  // system's trust store plus `tlsCaFile` (a PEM file, e.g. a development
  // CA). `tlsVerify` false accepts any certificate: development only.
  bool tlsVerify = true;
  std::string tlsCaFile;
  std::string userAgent = "tarvel-socketio/1";
  // Back-pressure: while this says true the transport reads nothing more
  // (it looks again every `holdRecheck`), so a peer that sends faster than
  // the messages are consumed fills its own socket buffers, not our memory.
  std::function<bool()> holdReading;
  std::chrono::milliseconds holdRecheck{2};
};

// Every text message comes with room for this many more bytes, so a parser
// that reads past the end (simdjson's padding) needs no copy of it.
inline constexpr size_t kTextSpareBytes = 64;

class WebSocketTransport {
 public:
  struct Events {
    std::function<void()> opened;                         // the WebSocket handshake succeeded
    std::function<void(std::string&& text)> text;         // one text message (kTextSpareBytes)
    std::function<void(const std::string& reason)> closed;  // at most once; not after Close or Abort
  };

  static std::shared_ptr<WebSocketTransport> Create(boost::asio::io_context& io, const Url& url,
                                                    const TransportSettings& settings, Events events);
  virtual ~WebSocketTransport() = default;

  // Starts the connection to `target` (path and query) on the Url's host.
  virtual void Connect(const std::string& target) = 0;
  // Queues one text message; sent in order. `written`, if given, runs once
  // the whole message has been written to the socket (never when the
  // connection goes first).
  virtual void Send(std::string text, std::function<void()> written = {}) = 0;
  // Sends what is queued, then the close handshake; `done` runs when the
  // connection is gone (or could not be closed cleanly). No further events.
  virtual void Close(std::function<void()> done) = 0;
  // Drops the connection at once. No further events.
  virtual void Abort() = 0;
};

}  // namespace engine::net
