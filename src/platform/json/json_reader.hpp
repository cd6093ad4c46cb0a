// A fast reader of JSON text into nlohmann values, for the common case: the
// library's own parser spends most of a small record's round trip in its
// lexer. It takes well-formed input only and gives up (returns false) on
// anything else, or on input it leaves to the library (nesting deeper than
// 128, invalid UTF-8, numbers out of range); Parse then runs the library's
// parser, which has the final word and the error messages. For every text it
// accepts it builds exactly the value the library would build (the tests
// compare the two on generated and mangled documents).
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace engine::json::detail {

bool TryParseFast(std::string_view text, nlohmann::ordered_json& out);

// The same promise for the library's plain values (ParsePlain), over
// simdjson: for every text it accepts, exactly the value nlohmann::json::parse
// builds; false for everything else (then the library decides), and for text
// nested deeper than 128 levels.
bool TryParsePlainFast(std::string_view text, nlohmann::json& out);

// Well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, at most
// U+10FFFF).
bool IsValidUtf8(std::string_view s);

}  // namespace engine::json::detail
