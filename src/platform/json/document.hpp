// A JSON text parsed once and read in place: simdjson's document of it, with
// the rules of ParsePlain (text nested deeper than kMaxNesting is refused
// before anything is parsed; what simdjson refuses goes to the library,
// which keeps the last word and its error messages). Reading an element
// builds nothing; the library's plain value of the whole text is built only
// when Plain() is first asked for, and kept.
//
// The socket.io client hands the arguments of an acknowledgement over this
// way when its caller asks for them so (SocketIoClient::Emit with a
// DocumentAckCallback): parsed on the network thread, read on the main one.
// A JsonDocument is used by one thread at a time; its elements live as long as
// it does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// In namespace engine, not engine::json, so that the socket.io client's
// header can name it without a second "json" beside nlohmann's in code that
// uses both namespaces.
namespace engine {

class JsonDocument;

// One value of a JsonDocument. Reading a value of another kind, an index past an
// array's end or a member of a non-object raises JsonError.
class JsonElement {
 public:
  enum class Kind { Null, Bool, Signed, Unsigned, Float, String, Array, Object };

  Kind kind() const;
  bool IsNull() const { return kind() == Kind::Null; }
  // Arrays and objects: how many elements or members.
  size_t Size() const;
  JsonElement operator[](size_t index) const;
  // An object's member by its exact name; nullopt when it has none.
  std::optional<JsonElement> Find(std::string_view name) const;

  bool AsBool() const;
  int64_t AsInt64() const;    // a signed or unsigned integer that fits
  uint64_t AsUint64() const;  // a non-negative integer
  double AsDouble() const;    // any number
  std::string_view AsString() const;

 private:
  friend class JsonDocument;
  JsonElement() = default;
  // simdjson's element (a document pointer and a tape index), kept opaque.
  alignas(8) unsigned char bits_[16] = {};
};

class JsonDocument {
 public:
  // JsonError for malformed text and for text nested deeper than
  // kMaxNesting. `text` keeps its content (for an error's log line); its
  // capacity may grow by the few bytes simdjson reads past the end, so the
  // text is not copied.
  static JsonDocument Parse(std::string&& text);

  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;
  ~JsonDocument();

  JsonElement Root() const;
  // The library's value of the text, as ParsePlain gives it; built at the
  // first call.
  const nlohmann::json& Plain() const;
  size_t TextSize() const;

 private:
  struct Impl;
  explicit JsonDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
