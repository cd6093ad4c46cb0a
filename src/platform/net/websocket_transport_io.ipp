// Part of the Beast transport (websocket_transport_beast.hpp): reading, writing and closing.
// Included by the units that instantiate the transport.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "platform/net/websocket_transport_beast.hpp"

namespace engine::net::beast_transport {

template <class Stream>
void BeastTransport<Stream>::Send(std::string text, std::function<void()> written) {
  if (done_) return;
  queue_.push_back(std::move(text));
  written_.push_back(std::move(written));
  if (open_ && !writing_) WriteNext();
}

template <class Stream>
void BeastTransport<Stream>::Close(std::function<void()> done) {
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

template <class Stream>
void BeastTransport<Stream>::Abort() {
  done_ = true;
  Finish();
}

template <class Stream>
bool BeastTransport<Stream>::Stopped(const error_code& ec) {
  if (done_) return true;
  if (ec) Fail(Describe(ec));
  return static_cast<bool>(ec);
}

template <class Stream>
void BeastTransport<Stream>::Fail(const std::string& reason) {
  if (done_) return;
  done_ = true;
  Finish();
  if (events_.closed) events_.closed(reason);
}

template <class Stream>
void BeastTransport<Stream>::Finish() {
  error_code ignored;
  resolver_.cancel();
  holdTimer_.cancel();
  beast::get_lowest_layer(ws_).socket().close(ignored);
  if (auto done = std::exchange(closeDone_, nullptr)) done();
}

template <class Stream>
void BeastTransport<Stream>::ReadNext() {
  ws_.async_read(buffer_, [self = this->shared_from_this()](error_code ec, size_t) { self->OnRead(ec); });
}

template <class Stream>
void BeastTransport<Stream>::OnRead(error_code ec) {
  if (Stopped(ec)) return;
  if (!ws_.got_text()) {
    Log::Error("socket.io: binary WebSocket frame of " + std::to_string(buffer_.size()) + " bytes ignored");
  } else if (events_.text) {
    std::string text;
    text.reserve(buffer_.size() + kTextSpareBytes);
    text.append(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    events_.text(std::move(text));
  }
  buffer_.consume(buffer_.size());
  if (!done_) ReadWhenWelcome();
}

template <class Stream>
void BeastTransport<Stream>::ReadWhenWelcome() {
  if (!settings_.holdReading || !settings_.holdReading()) return ReadNext();
  holdTimer_.expires_after(settings_.holdRecheck);
  holdTimer_.async_wait([self = this->shared_from_this()](error_code ec) {
    if (!ec && !self->done_) self->ReadWhenWelcome();
  });
}

// While more messages wait behind the one being written, the socket is
// corked, and they leave in full segments once the queue is empty: not a
// small segment each, each a read and a wake-up for the server (a burst of
// 32 emits answering 32 acks took the server a third more time per emit).
template <class Stream>
void BeastTransport<Stream>::WriteNext() {
  if (queue_.size() > 1) Cork(true);
  writing_ = true;
  ws_.async_write(asio::buffer(queue_.front()), [self = this->shared_from_this()](error_code ec, size_t) {
    self->OnWritten(ec);
  });
}

template <class Stream>
void BeastTransport<Stream>::OnWritten(error_code ec) {
  writing_ = false;
  if (closing_ && !ec) {
    PopWritten();
    if (!queue_.empty()) return WriteNext();
    Cork(false);
    return StartClose();
  }
  if (Stopped(ec)) return;
  PopWritten();
  if (!queue_.empty()) return WriteNext();
  Cork(false);
}

template <class Stream>
void BeastTransport<Stream>::Cork(bool on) {
#ifdef TCP_CORK
  if (corked_ == on) return;
  corked_ = on;
  const int value = on ? 1 : 0;
  // A failure only loses the batching.
  setsockopt(beast::get_lowest_layer(ws_).socket().native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
#else
  (void)on;
#endif
}

template <class Stream>
void BeastTransport<Stream>::PopWritten() {
  queue_.pop_front();
  auto written = std::move(written_.front());
  written_.pop_front();
  if (written) written();
}

template <class Stream>
void BeastTransport<Stream>::StartClose() {
  ws_.async_close(websocket::close_code::normal, [self = this->shared_from_this()](error_code) { self->Finish(); });
}
}  // namespace engine::net::beast_transport
