// The fast path of ParsePlain: simdjson validates and indexes the text
// (several times quicker than the library's lexer), then the plain value is
// built from its document in one walk. Whatever simdjson refuses goes back to
// the library, which keeps the last word and its error messages.
#include <simdjson.h>

#include <memory>

#include "platform/json/json.hpp"
#include "platform/json/json_reader.hpp"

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

// One pass over the text outside its strings, as json::NestsDeeperThan
// makes: whether it nests deeper than kMaxNesting, or holds the integer -0
// (read by simdjson as 0, by the library as a signed zero). Either sends the
// text to the library.
bool LeftToTheLibrary(std::string_view text) {
  int depth = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char c = *p++;
    if (c == '"') {
      while (p != end && *p != '"') p += (*p == '\\' && end - p > 1) ? 2 : 1;
      if (p != end) ++p;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return true;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (c == '-' && p != end && *p == '0') {
      // An exponent's sign comes after 'e' or 'E'; "-0." and "-0e" are floats.
      const char before = p - 2 >= text.data() ? p[-2] : ' ';
      const char next = p + 1 != end ? p[1] : ' ';
      if (before != 'e' && before != 'E' && next != '.' && next != 'e' && next != 'E') return true;
    }
  }
  return false;
}

}  // namespace

bool TryParsePlainFast(std::string_view text, nlohmann::json& out) {
  if (LeftToTheLibrary(text)) return false;
  static thread_local dom::parser kept(kKeptCapacity);
  std::unique_ptr<dom::parser> own;
  dom::parser* parser = &kept;
  if (text.size() > kKeptCapacity) {
    own = std::make_unique<dom::parser>(text.size());
    parser = own.get();
  }
  dom::element root;
  if (parser->parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return false;
  return Build(root, out);
}

}  // namespace engine::json::detail
