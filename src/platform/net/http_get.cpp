#include "platform/net/http_get.hpp"

#include <memory>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/core/log.hpp"
#include "platform/net/url.hpp"

namespace engine::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// One exchange; the steps chain through completion handlers on one context.
class Exchange {
 public:
  Exchange(asio::io_context& io, Url url, const HttpGetOptions& options)
      : url_(std::move(url)), maxBodySize_(options.maxBodySize), headers_(options.headers), resolver_(io), stream_(io) {
    parser_.body_limit(options.maxBodySize);
    parser_.header_limit(64 * 1024);
  }

  void Start() {
    // An address needs no resolving, and Asio resolves on a thread of its
    // own (started, then joined with the context).
    error_code notAddress;
    const auto address = asio::ip::make_address(url_.host, notAddress);
    if (!notAddress) {
      stream_.async_connect(tcp::endpoint(address, url_.port), [this](error_code ec) { OnConnected(ec); });
      return;
    }
    resolver_.async_resolve(url_.host, std::to_string(url_.port),
                            [this](error_code ec, tcp::resolver::results_type results) {
                              if (ec) return Fail("cannot resolve " + url_.host + ": " + ec.message());
                              // Tries the resolved endpoints in turn until one connects.
                              stream_.async_connect(results, [this](error_code connected, auto) { OnConnected(connected); });
                            });
  }

  HttpResponse Result() && { return std::move(response_); }
  bool Finished() const { return finished_; }

 private:
  void OnConnected(error_code ec) {
    if (ec) return Fail("cannot connect to " + url_.HostHeader() + ": " + ec.message());
    request_.method(http::verb::get);
    request_.target(url_.query.empty() ? url_.path : url_.path + "?" + url_.query);
    request_.version(11);
    request_.set(http::field::host, url_.HostHeader());
    request_.set(http::field::user_agent, "tarvel-http/1");
    request_.set(http::field::connection, "close");
    // Set last, and set replaces: a caller's "Host" or "Connection" overrides the one above, and
    // of two entries with the same name the later wins.
    for (const auto& [name, value] : headers_) request_.set(name, value);
    http::async_write(stream_, request_, [this](error_code written, size_t) {
      if (written) return Fail("cannot send the request: " + written.message());
      http::async_read_header(stream_, buffer_, parser_, [this](error_code read, size_t) { OnHeader(read); });
    });
  }

  // A declared length over the limit is refused before any of the body is read.
  void OnHeader(error_code ec) {
    // OnRead words the error, so a body limit already hit while parsing the header reads the same
    // as one hit later.
    if (ec) return OnRead(ec);
    // With a limit of 8388608, a declared 8388609 fails here and 8388608 goes on; a response
    // declaring no length is held to the limit while its body is read.
    if (auto length = parser_.content_length(); length && *length > maxBodySize_) {
      return Fail("response body over the size limit");
    }
    // The same buffer_ as for the header, since that read may have taken in the first bytes of the
    // body.
    http::async_read(stream_, buffer_, parser_, [this](error_code read, size_t) { OnRead(read); });
  }

  void OnRead(error_code ec) {
    if (ec == http::error::body_limit) return Fail("response body over the size limit");
    if (ec) return Fail("cannot read the response: " + ec.message());
    auto& message = parser_.get();
    if (message.body().size() > maxBodySize_) return Fail("response body over the size limit");
    // Any status counts as a response: a 404 or a redirect leaves `error` empty.
    response_.status = static_cast<int>(message.result_int());
    response_.body = std::move(message.body());
    finished_ = true;
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  }

  void Fail(std::string error) {
    response_.error = std::move(error);
    finished_ = true;
  }

  Url url_;
  size_t maxBodySize_;
  std::vector<std::pair<std::string, std::string>> headers_;
  tcp::resolver resolver_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request<http::empty_body> request_;
  http::response_parser<http::string_body> parser_;
  HttpResponse response_;
  // Set on success and on failure alike; still false after the run means the time ran out.
  bool finished_ = false;
};

}  // namespace

HttpResponse HttpGet(const std::string& url, const HttpGetOptions& options) {
  auto parsed = ParseUrl(url);
  // The address may carry a secret in its query; the error is for a log line.
  if (!parsed) return {0, {}, "bad address \"" + Log::MaskSecrets(url) + "\": " + Log::MaskSecrets(parsed.error())};
  if (parsed->scheme != "http") return {0, {}, "only http:// is supported, not " + parsed->scheme + "://"};
  asio::io_context io(1);
  // Declared after io, so destroyed before it. After a timeout the pending handlers still hold
  // `this`, but io is not run again and drops them uncalled.
  Exchange exchange(io, *parsed, options);
  exchange.Start();
  // The one deadline of the exchange: no step sets its own.
  io.run_for(options.timeout);
  if (!exchange.Finished()) return {0, {}, "timed out after " + std::to_string(options.timeout.count()) + " ms"};
  return std::move(exchange).Result();
}

}  // namespace engine::net
