// The JSON serializer of records, over nlohmann::json. Every stored record,
// server message and logged rendering goes through it, so its rules are the
// system's rules:
//  - writing is compact, members in declaration order (record.hpp);
//  - reading matches a member by its exact name, else ignoring ASCII case;
//    members that name nothing are ignored, missing members keep the values
//    the record already had (the constructor's, for FromJson<T>);
//  - a value of the wrong type or out of range raises JsonError naming the
//    member ("member 'listItemUnlock[0].id': expected integer, got string");
//  - 32-bit floats are written in their shortest round-trip form (0.3f is
//    0.3, not 0.30000001192092896);
//  - std::optional is null when absent; vectors are arrays; maps from text
//    are objects; nlohmann::ordered_json members pass through untouched.
// Stateless and safe to call from any thread.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json/json_fwd.hpp"
#include "platform/json/record.hpp"

namespace engine::json {

class JsonError : public std::runtime_error {
 public:
  JsonError(std::string member, const std::string& message);
  // The path of the offending member ("coin", "list[2].id"); empty for the
  // document itself (malformed text, a top-level value of the wrong kind).
  const std::string& Member() const { return member_; }

 private:
  std::string member_;
};

struct ReadOptions {
  // Also accept a JSON string holding a decimal number for an integer or
  // float member, and "true"/"false" for a boolean one (values that arrive
  // as text, like remote configuration). Off: such a string is a type error.
  bool numbersFromText = false;
};

// The deepest nesting of arrays and objects accepted from outside (files,
// server messages, settings). Walks over values (writing, comparing,
// converting) recurse, so a deeper document is refused before it is built.
inline constexpr int kMaxNesting = 128;

// Whether `text` opens more than `limit` arrays and objects inside one
// another. One pass over the text, no recursion, no allocation; strings are
// skipped, so brackets inside them do not count.
bool NestsDeeperThan(std::string_view text, int limit = kMaxNesting);

// Text <-> value, with JsonError for malformed text and for text nested
// deeper than kMaxNesting. Parse takes the fast reader of json_reader.hpp
// when it can and the library's parser otherwise. Dump is compact, in the
// library's layout but with exactly shortest numbers; invalid UTF-8 in
// strings is written as U+FFFD rather than failing.
Value Parse(std::string_view text);
std::string Dump(const Value& value);

// The same rules for the library's plain (key-sorted) values, which the
// socket.io client hands around: JsonError for malformed or too deeply
// nested text.
nlohmann::json ParsePlain(std::string_view text);

// The library's parse error as a message for a log: without its tag and
// without the text it had last read, which may be a piece of a secret.
std::string ParseErrorMessage(const std::exception& e);

namespace detail {

// Where a value sits in the document, kept as a chain on the stack so that a
// path is only spelt out when an error needs it.
struct Location {
  const Location* parent = nullptr;
  std::string_view name;        // member name or map key
  std::size_t index = 0;        // array position
  bool isIndex = false;
  const ReadOptions* options = nullptr;

  Location Child(std::string_view memberName) const { return {this, memberName, 0, false, options}; }
  Location Element(std::size_t i) const { return {this, {}, i, true, options}; }
  std::string Path() const;
};

[[noreturn]] void ThrowTypeError(const Location& at, std::string_view expected, const Value& got);
[[noreturn]] void ThrowError(const Location& at, const std::string& message);

double FloatForOutput(float value);
void AppendCompact(std::string& out, const Value& value);
// The same writing for the library's plain values.
void AppendCompactPlain(std::string& out, const nlohmann::json& value);
void AppendString(std::string& out, std::string_view s);
void AppendDouble(std::string& out, double d);
void AppendFloat(std::string& out, float f);
const Value* FindMember(const Value& object, std::string_view name);

void ReadBool(const Value& j, bool& out, const Location& at);
void ReadSigned(const Value& j, std::int64_t& out, std::int64_t min, std::int64_t max, const Location& at);
void ReadUnsigned(const Value& j, std::uint64_t& out, std::uint64_t max, const Location& at);
void ReadDouble(const Value& j, double& out, const Location& at);
void ReadFloat(const Value& j, float& out, const Location& at);
void ReadString(const Value& j, std::string& out, const Location& at);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsTextMap : std::false_type {};
template <class T, class C, class A>
struct IsTextMap<std::map<std::string, T, C, A>> : std::true_type {};

template <class T>
constexpr bool IsCharType = std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                            std::is_same_v<T, unsigned char> || std::is_same_v<T, wchar_t> ||
                            std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
                            std::is_same_v<T, char32_t>;

template <class T>
constexpr bool kAlwaysFalse = false;

template <class T>
void WriteValue(Value& out, const T& v);
template <class T>
void ReadValue(const Value& j, T& out, const Location& at);

template <class T>
void WriteRecord(Value& out, const T& record) {
  out = Value::object();
  auto& members = out.get_ref<Value::object_t&>();
  std::apply(
      [&](const auto&... m) {
        members.reserve(sizeof...(m));
        // Names are distinct by construction, so appending skips the
        // duplicate search that operator[] would do.
        (WriteValue(members.emplace_back(std::string(m.name), Value()).second, record.*(m.pointer)), ...);
      },
      MembersOf<T>());
}

template <class T>
void ReadRecord(const Value& j, T& record, const Location& at) {
  if (!j.is_object()) ThrowTypeError(at, "object", j);
  std::apply(
      [&](const auto&... m) {
        auto readOne = [&](const auto& member) {
          if (const Value* found = FindMember(j, member.name))
            ReadValue(*found, record.*(member.pointer), at.Child(member.name));
        };
        (readOne(m), ...);
      },
      MembersOf<T>());
}

template <class T>
void WriteValue(Value& out, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    out = v;
  } else if constexpr (std::is_same_v<T, float>) {
    out = FloatForOutput(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    out = static_cast<double>(v);
  } else if constexpr (std::is_integral_v<T>) {
    static_assert(!IsCharType<T>, "character members are not supported: use std::string or an integer type");
    if constexpr (std::is_signed_v<T>)
      out = static_cast<std::int64_t>(v);
    else
      out = static_cast<std::uint64_t>(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = v;
  } else if constexpr (std::is_same_v<T, Value>) {
    out = v;
  } else if constexpr (IsOptional<T>::value) {
    if (v)
      WriteValue(out, *v);
    else
      out = nullptr;
  } else if constexpr (IsVector<T>::value) {
    out = Value::array();
    auto& items = out.get_ref<Value::array_t&>();
    items.reserve(v.size());
    for (const auto& item : v) {
      // vector<bool> hands out proxies; go through the element type.
      const typename T::value_type& element = item;
      WriteValue(items.emplace_back(), element);
    }
  } else if constexpr (IsTextMap<T>::value) {
    out = Value::object();
    auto& members = out.get_ref<Value::object_t&>();
    members.reserve(v.size());
    for (const auto& [key, item] : v) WriteValue(members.emplace_back(key, Value()).second, item);
  } else if constexpr (Record<T>) {
    WriteRecord(out, v);
  } else {
    static_assert(kAlwaysFalse<T>, "type not supported by the JSON layer: declare it with TARVEL_JSON_RECORD");
  }
}

template <class T>
void ReadValue(const Value& j, T& out, const Location& at) {
  if constexpr (std::is_same_v<T, bool>) {
    ReadBool(j, out, at);
  } else if constexpr (std::is_same_v<T, float>) {
    ReadFloat(j, out, at);
  } else if constexpr (std::is_floating_point_v<T>) {
    double d = 0;
    ReadDouble(j, d, at);
    out = static_cast<T>(d);
  } else if constexpr (std::is_integral_v<T>) {
    static_assert(!IsCharType<T>, "character members are not supported: use std::string or an integer type");
    if constexpr (std::is_signed_v<T>) {
      std::int64_t n = 0;
      ReadSigned(j, n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), at);
      out = static_cast<T>(n);
    } else {
      std::uint64_t n = 0;
      ReadUnsigned(j, n, std::numeric_limits<T>::max(), at);
      out = static_cast<T>(n);
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    ReadString(j, out, at);
  } else if constexpr (std::is_same_v<T, Value>) {
    out = j;
  } else if constexpr (IsOptional<T>::value) {
    if (j.is_null()) {
      out.reset();
    } else {
      // An absent optional starts from the element's own defaults.
      if (!out) out.emplace();
      ReadValue(j, *out, at);
    }
  } else if constexpr (IsVector<T>::value) {
    if (!j.is_array()) ThrowTypeError(at, "array", j);
    T items;
    items.reserve(j.size());
    std::size_t i = 0;
    for (const auto& element : j) {
      typename T::value_type item{};
      ReadValue(element, item, at.Element(i++));
      items.push_back(std::move(item));
    }
    out = std::move(items);
  } else if constexpr (IsTextMap<T>::value) {
    if (!j.is_object()) ThrowTypeError(at, "object", j);
    T items;
    for (const auto& [key, element] : j.items()) {
      typename T::mapped_type item{};
      ReadValue(element, item, at.Child(key));
      items.insert_or_assign(key, std::move(item));
    }
    out = std::move(items);
  } else if constexpr (Record<T>) {
    ReadRecord(j, out, at);
  } else {
    static_assert(kAlwaysFalse<T>, "type not supported by the JSON layer: declare it with TARVEL_JSON_RECORD");
  }
}

// A record's member names as written before their values ("name":), made
// once per record type.
template <Record T>
const std::vector<std::string>& QuotedKeys() {
  static const std::vector<std::string> keys = std::apply(
      [](const auto&... m) {
        std::vector<std::string> out;
        auto one = [&](std::string_view name) {
          std::string key;
          AppendString(key, name);
          key.push_back(':');
          out.push_back(std::move(key));
        };
        (one(m.name), ...);
        return out;
      },
      MembersOf<T>());
  return keys;
}

// Text straight from the record, the same as Dump(ToValue(v)) without the
// intermediate value (ToJson is on the save path of every record).
template <class T>
void AppendValue(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_same_v<T, float>) {
    AppendFloat(out, v);
  } else if constexpr (std::is_floating_point_v<T>) {
    AppendDouble(out, static_cast<double>(v));
  } else if constexpr (std::is_integral_v<T>) {
    static_assert(!IsCharType<T>, "character members are not supported: use std::string or an integer type");
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  } else if constexpr (std::is_same_v<T, std::string>) {
    AppendString(out, v);
  } else if constexpr (std::is_same_v<T, Value>) {
    AppendCompact(out, v);
  } else if constexpr (IsOptional<T>::value) {
    if (v)
      AppendValue(out, *v);
    else
      out += "null";
  } else if constexpr (IsVector<T>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : v) {
      if (!first) out.push_back(',');
      first = false;
      const typename T::value_type& element = item;
      AppendValue(out, element);
    }
    out.push_back(']');
  } else if constexpr (IsTextMap<T>::value) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, item] : v) {
      if (!first) out.push_back(',');
      first = false;
      AppendString(out, key);
      out.push_back(':');
      AppendValue(out, item);
    }
    out.push_back('}');
  } else if constexpr (Record<T>) {
    const std::vector<std::string>& keys = QuotedKeys<T>();
    out.push_back('{');
    std::size_t i = 0;
    std::apply(
        [&](const auto&... m) {
          auto one = [&](const auto& member) {
            if (i != 0) out.push_back(',');
            out.append(keys[i++]);
            AppendValue(out, v.*(member.pointer));
          };
          (one(m), ...);
        },
        MembersOf<T>());
    out.push_back('}');
  } else {
    static_assert(kAlwaysFalse<T>, "type not supported by the JSON layer: declare it with TARVEL_JSON_RECORD");
  }
}

}  // namespace detail

// A record (or any supported value) as a JSON value, and back. For messages
// that nest records inside hand-built JSON.
template <class T>
Value ToValue(const T& v) {
  Value out;
  detail::WriteValue(out, v);
  return out;
}

// Reads into `into`, keeping what the JSON does not mention. On an error
// `into` is left as it was.
template <class T>
void FromValue(const Value& j, T& into, const ReadOptions& options = {}) {
  detail::Location root;
  root.options = &options;
  if constexpr (std::is_copy_constructible_v<T>) {
    T copy = into;
    detail::ReadValue(j, copy, root);
    into = std::move(copy);
  } else {
    detail::ReadValue(j, into, root);
  }
}

template <class T>
T FromValue(const Value& j, const ReadOptions& options = {}) {
  T out{};
  detail::Location root;
  root.options = &options;
  detail::ReadValue(j, out, root);
  return out;
}

// Compact JSON text of a record (or any supported value).
template <class T>
std::string ToJson(const T& v) {
  std::string out;
  out.reserve(256);
  detail::AppendValue(out, v);
  return out;
}

template <class T>
T FromJson(std::string_view text, const ReadOptions& options = {}) {
  return FromValue<T>(Parse(text), options);
}

template <class T>
void FromJson(std::string_view text, T& into, const ReadOptions& options = {}) {
  FromValue(Parse(text), into, options);
}

}  // namespace engine::json
