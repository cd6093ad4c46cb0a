// The fast path of ParsePlain: simdjson validates and indexes the text
// (several times quicker than the library's lexer), then the plain value is
// built from its document in one walk. Whatever simdjson refuses goes back to
// the library, which keeps the last word and its error messages. Also
// JsonDocument (document.hpp), which keeps simdjson's document and builds
// the plain value only when asked.
#include <simdjson.h>

#include <cstring>
#include <memory>
#include <type_traits>

#include "platform/json/document.hpp"
#include "platform/json/json.hpp"
#include "platform/json/json_reader.hpp"
#include "platform/json/structure_scan.hpp"

namespace engine::json::detail {
namespace {

using Plain = nlohmann::json;
namespace dom = simdjson::dom;

// A document up to this size is read by the thread's own parser, kept for
// the next one; a bigger one by a parser of its own, freed with it, so a
// rare large reply does not keep several times its size in every thread.
constexpr size_t kKeptCapacity = 256 * 1024;

// LeftToTheLibrary has refused text nested deeper than 128 levels: the
// recursion is bounded.
bool Build(dom::element e, Plain& out) {
  switch (e.type()) {
    case dom::element_type::ARRAY: {
      const dom::array array = e.get_array().value_unsafe();
      out = Plain::array();
      auto& items = out.get_ref<Plain::array_t&>();
      items.reserve(array.size());
      for (dom::element item : array) {
        if (!Build(item, items.emplace_back())) return false;
      }
      return true;
    }
    case dom::element_type::OBJECT: {
      // Kept in a variable: value_unsafe() of the temporary result hands back
      // a reference into it, which a range-for would use after the
      // temporary is gone (optimized builds crashed on the first reply).
      const dom::object object = e.get_object().value_unsafe();
      out = Plain::object();
      auto& members = out.get_ref<Plain::object_t&>();
      for (dom::key_value_pair member : object) {
        // As the library does: a repeated key takes the last value.
        if (!Build(member.value, members[std::string(member.key)])) return false;
      }
      return true;
    }
    case dom::element_type::INT64: {
      // The library keeps every non-negative integer unsigned.
      const int64_t v = e.get_int64().value_unsafe();
      if (v >= 0) out = static_cast<uint64_t>(v);
      else out = v;
      return true;
    }
    case dom::element_type::UINT64: out = e.get_uint64().value_unsafe(); return true;
    case dom::element_type::DOUBLE: out = e.get_double().value_unsafe(); return true;
    case dom::element_type::STRING: out = std::string(e.get_string().value_unsafe()); return true;
    case dom::element_type::BOOL: out = e.get_bool().value_unsafe(); return true;
    case dom::element_type::NULL_VALUE: out = nullptr; return true;
  }
  return false;
}

// Whether the text nests deeper than kMaxNesting, or holds the integer -0
// (read by simdjson as 0, by the library as a signed zero): either sends it
// to the library. One pass, json::NestsDeeperThan's.
bool LeftToTheLibrary(std::string_view text) {
  return detail::ScanStructure(text, kMaxNesting, [](std::string_view t, size_t at) {
    if (t[at] != '-' || at + 1 >= t.size() || t[at + 1] != '0') return false;
    // An exponent's sign comes after 'e' or 'E'; "-0." and "-0e" are floats.
    const char before = at > 0 ? t[at - 1] : ' ';
    const char next = at + 2 < t.size() ? t[at + 2] : ' ';
    return before != 'e' && before != 'E' && next != '.' && next != 'e' && next != 'E';
  });
}

// A parser for a text of `size` bytes: the thread's own, or one made in
// `own` for a big text.
dom::parser& ParserFor(size_t size, std::unique_ptr<dom::parser>& own) {
  static thread_local dom::parser kept(kKeptCapacity);
  if (size <= kKeptCapacity) return kept;
  own = std::make_unique<dom::parser>(size);
  return *own;
}

}  // namespace

bool TryParsePlainFast(std::string_view text, nlohmann::json& out) {
  if (LeftToTheLibrary(text)) return false;
  std::unique_ptr<dom::parser> own;
  dom::element root;
  if (ParserFor(text.size(), own).parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return false;
  return Build(root, out);
}

}  // namespace engine::json::detail

// --- JsonDocument ----------------------------------------------------------

namespace engine {
namespace {

using json::JsonError;
using json::ParsePlain;
using json::detail::Build;
using json::detail::LeftToTheLibrary;
namespace dom = simdjson::dom;

static_assert(sizeof(dom::element) <= 16 && std::is_trivially_copyable_v<dom::element>);

dom::element Unpack(const unsigned char* bits) {
  dom::element e;
  std::memcpy(static_cast<void*>(&e), bits, sizeof e);
  return e;
}

const char* KindName(JsonElement::Kind kind) {
  switch (kind) {
    case JsonElement::Kind::Null: return "null";
    case JsonElement::Kind::Bool: return "boolean";
    case JsonElement::Kind::Signed:
    case JsonElement::Kind::Unsigned: return "integer";
    case JsonElement::Kind::Float: return "number";
    case JsonElement::Kind::String: return "string";
    case JsonElement::Kind::Array: return "array";
    case JsonElement::Kind::Object: return "object";
  }
  return "?";
}

[[noreturn]] void Expected(const char* expected, JsonElement::Kind got) {
  throw JsonError("", std::string("expected ") + expected + ", got " + KindName(got));
}

}  // namespace

struct JsonDocument::Impl {
  dom::document doc;
  size_t textSize = 0;
  mutable std::optional<nlohmann::json> plain;
};

JsonDocument::JsonDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

namespace {

// simdjson's document of `text`, which has room for simdjson's padding.
bool ReadInto(dom::document& doc, const std::string& text) {
  std::unique_ptr<dom::parser> own;
  return json::detail::ParserFor(text.size(), own)
             .parse_into_document(doc, reinterpret_cast<const uint8_t*>(text.data()), text.size(), false)
             .error() == simdjson::SUCCESS;
}

void MakeRoomForPadding(std::string& text) {
  if (text.capacity() < text.size() + simdjson::SIMDJSON_PADDING) text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
}

}  // namespace

JsonDocument JsonDocument::Parse(std::string&& text) {
  auto impl = std::make_unique<Impl>();
  impl->textSize = text.size();
  if (!LeftToTheLibrary(text)) {
    MakeRoomForPadding(text);
    if (ReadInto(impl->doc, text)) return JsonDocument(std::move(impl));
  }
  // Too deep, holding -0, or refused by simdjson: the library has the last
  // word (malformed or too deep text throws here); its value is the
  // document's plain value, and the document is read from its compact text
  // (a huge integer, say, as the library's double).
  impl->plain = ParsePlain(text);
  std::string again;
  json::detail::AppendCompactPlain(again, *impl->plain);
  MakeRoomForPadding(again);
  if (!ReadInto(impl->doc, again)) throw JsonError("", "malformed JSON: the library's value cannot be read back");
  return JsonDocument(std::move(impl));
}

JsonElement JsonDocument::Root() const {
  JsonElement e;
  const dom::element root = impl_->doc.root();
  std::memcpy(e.bits_, static_cast<const void*>(&root), sizeof root);
  return e;
}

const nlohmann::json& JsonDocument::Plain() const {
  if (!impl_->plain) {
    nlohmann::json value;
    if (!Build(impl_->doc.root(), value)) throw JsonError("", "malformed JSON: cannot be built");
    impl_->plain = std::move(value);
  }
  return *impl_->plain;
}

size_t JsonDocument::TextSize() const { return impl_->textSize; }

JsonElement::Kind JsonElement::kind() const {
  const dom::element e = Unpack(bits_);
  switch (e.type()) {
    case dom::element_type::ARRAY: return Kind::Array;
    case dom::element_type::OBJECT: return Kind::Object;
    case dom::element_type::INT64: return e.get_int64().value_unsafe() >= 0 ? Kind::Unsigned : Kind::Signed;
    case dom::element_type::UINT64: return Kind::Unsigned;
    case dom::element_type::DOUBLE: return Kind::Float;
    case dom::element_type::STRING: return Kind::String;
    case dom::element_type::BOOL: return Kind::Bool;
    case dom::element_type::NULL_VALUE: return Kind::Null;
  }
  return Kind::Null;
}

size_t JsonElement::Size() const {
  const dom::element e = Unpack(bits_);
  if (e.is_array()) return e.get_array().value_unsafe().size();
  if (e.is_object()) return e.get_object().value_unsafe().size();
  Expected("array or object", kind());
}

JsonElement JsonElement::operator[](size_t index) const {
  const dom::element e = Unpack(bits_);
  if (!e.is_array()) Expected("array", kind());
  const dom::array array = e.get_array().value_unsafe();
  dom::element item;
  if (array.at(index).get(item) != simdjson::SUCCESS)
    throw JsonError("", "index " + std::to_string(index) + " is past the end of an array of " +
                            std::to_string(array.size()));
  JsonElement out;
  std::memcpy(out.bits_, static_cast<const void*>(&item), sizeof item);
  return out;
}

std::optional<JsonElement> JsonElement::Find(std::string_view name) const {
  const dom::element e = Unpack(bits_);
  if (!e.is_object()) Expected("object", kind());
  const dom::object object = e.get_object().value_unsafe();
  // As the library reads it: of a repeated name, the last value.
  JsonElement found;
  bool any = false;
  for (dom::key_value_pair member : object) {
    if (member.key != name) continue;
    any = true;
    std::memcpy(found.bits_, static_cast<const void*>(&member.value), sizeof member.value);
  }
  if (!any) return std::nullopt;
  return found;
}

bool JsonElement::AsBool() const {
  bool v = false;
  if (Unpack(bits_).get_bool().get(v) != simdjson::SUCCESS) Expected("boolean", kind());
  return v;
}

int64_t JsonElement::AsInt64() const {
  int64_t v = 0;
  if (Unpack(bits_).get_int64().get(v) != simdjson::SUCCESS) {
    if (kind() == Kind::Unsigned) throw JsonError("", "integer out of range for int64");
    Expected("integer", kind());
  }
  return v;
}

uint64_t JsonElement::AsUint64() const {
  uint64_t v = 0;
  if (Unpack(bits_).get_uint64().get(v) != simdjson::SUCCESS) {
    if (kind() == Kind::Signed) throw JsonError("", "negative integer out of range for uint64");
    Expected("integer", kind());
  }
  return v;
}

double JsonElement::AsDouble() const {
  const dom::element e = Unpack(bits_);
  switch (e.type()) {
    case dom::element_type::INT64: return static_cast<double>(e.get_int64().value_unsafe());
    case dom::element_type::UINT64: return static_cast<double>(e.get_uint64().value_unsafe());
    case dom::element_type::DOUBLE: return e.get_double().value_unsafe();
    default: Expected("number", kind());
  }
}

std::string_view JsonElement::AsString() const {
  std::string_view v;
  if (Unpack(bits_).get_string().get(v) != simdjson::SUCCESS) Expected("string", kind());
  return v;
}

}  // namespace engine
