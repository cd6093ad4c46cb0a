// Texts that carry secrets, for the tests that no log line shows one: random
// JSON with token members at random depths (quoted, bare, repeated, with
// escaped quotes in them), the same JSON inside JSON strings, queries and
// single-quoted objects; and the check that no 8-byte piece of a token, as
// it is or as it was written into the text, is in a line.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace secrettexts {

// The names the texts put secrets under (Log::MaskSecrets must know them all).
inline const std::vector<std::string>& SecretNames() {
  static const std::vector<std::string> names = {"accessToken", "token", "access_token", "AccessToken", "pid",
                                                 "refreshToken"};
  return names;
}

// Everything but a secret: names and values that may stand beside one.
inline const std::vector<std::string>& PlainNames() {
  static const std::vector<std::string> names = {"id", "userInfo", "properties", "sid", "offset", "tokens",
                                                 "event", "rank", "country", "data"};
  return names;
}

struct SecretText {
  std::string text;
  std::vector<std::string> tokens;  // as they are; each appears in `text` only under a secret name
};

// Finds any of a set of 8-byte pieces in a line.
class LeakFinder {
 public:
  LeakFinder() = default;
  explicit LeakFinder(const std::vector<std::string>& pieces) { Add(pieces); }
  void Add(const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) grams_.push_back(Gram(piece.data()));
    std::sort(grams_.begin(), grams_.end());
  }
  // The first piece in `line`, or an empty text.
  std::string In(std::string_view line) const {
    for (size_t at = 0; at + 8 <= line.size(); ++at)
      if (std::binary_search(grams_.begin(), grams_.end(), Gram(line.data() + at)))
        return std::string(line.substr(at, 8));
    return {};
  }

 private:
  static uint64_t Gram(const char* bytes) {
    uint64_t gram = 0;
    std::memcpy(&gram, bytes, 8);
    return gram;
  }
  std::vector<uint64_t> grams_;
};

class SecretTexts {
 public:
  explicit SecretTexts(uint32_t seed) : rng_(seed) {}

  // 24 characters; with `awkward`, quotes, backslashes, spaces and JSON's
  // punctuation among the letters and digits.
  std::string Token(bool awkward) {
    static const std::string plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    static const std::string odd = "\"\\ :,}]'";
    std::string token;
    while (token.size() < 24) {
      if (awkward && Chance(8)) {
        token += odd[Below(odd.size())];
      } else {
        token += plain[Below(plain.size())];
      }
    }
    return token;
  }

  SecretText Next() {
    SecretText out;
    switch (Below(5)) {
      case 0:
      case 1: out.text = Json(out, 0); break;
      case 2: {  // JSON inside a JSON string, once or twice
        std::string inner = Json(out, 0);
        for (size_t level = 0, levels = 1 + Below(2); level < levels; ++level) inner = nlohmann::json(inner).dump();
        out.text = "{\"event\":\"log\",\"args\":" + inner + "}";
        break;
      }
      case 3: {  // a query
        out.text = "ws://127.0.0.1:8888/socket.io/?EIO=4";
        for (size_t n = 0, count = 1 + Below(3); n < count; ++n) {
          if (Chance(2)) out.text += "&" + Pick(PlainNames()) + "=" + std::to_string(Below(1000));
          const std::string token = Remember(out, Token(false));
          out.text += (Chance(4) ? "#" : "&") + Pick(SecretNames()) + "=" + token;
        }
        if (Chance(2)) out.text += "&transport=websocket";
        break;
      }
      default: {  // single quotes, names bare
        out.text = "{ ";
        for (size_t n = 0, count = 1 + Below(3); n < count; ++n) {
          if (n > 0) out.text += ", ";
          if (Chance(2)) out.text += Pick(PlainNames()) + ": " + std::to_string(Below(100)) + ", ";
          out.text += Pick(SecretNames()) + ": '" + Remember(out, Token(false)) + "'";
        }
        out.text += " }";
      }
    }
    if (Chance(3)) out.text = "socket.io: EVENT payload is not JSON (syntax error): " + out.text;
    return out;
  }

  // Every 8-byte piece of every token, as it is and as JSON strings write
  // it (once and twice escaped).
  static std::vector<std::string> Pieces(const SecretText& text) {
    std::vector<std::string> pieces;
    for (const std::string& token : text.tokens) {
      std::string written = token;
      for (int level = 0; level < 3; ++level) {
        for (size_t at = 0; at + 8 <= written.size(); ++at) pieces.push_back(written.substr(at, 8));
        const std::string quoted = nlohmann::json(written).dump();
        written = quoted.substr(1, quoted.size() - 2);
      }
    }
    return pieces;
  }

 private:
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool Chance(size_t oneIn) { return Below(oneIn) == 0; }
  const std::string& Pick(const std::vector<std::string>& from) { return from[Below(from.size())]; }

  // A token used once, or one of this text's earlier ones again (only a
  // plain one where `token` is plain: a value written bare or in a query
  // is letters, digits, '-' and '_').
  std::string Remember(SecretText& out, std::string token) {
    if (!out.tokens.empty() && Chance(3)) {
      const std::string& again = out.tokens[Below(out.tokens.size())];
      if (!IsPlain(token) || IsPlain(again)) return again;
    }
    out.tokens.push_back(token);
    return token;
  }

  static bool IsPlain(const std::string& token) {
    return std::all_of(token.begin(), token.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; });
  }

  std::string Spaces() { return Chance(3) ? std::string(1 + Below(2), ' ') : ""; }

  // A JSON value written by hand (so bare secrets and spacing vary), with at
  // least one secret member at the outermost level and more deeper down.
  std::string Json(SecretText& out, int depth) {
    const bool array = depth > 0 && Chance(3);
    std::string text = array ? "[" : "{";
    const size_t members = 1 + Below(4);
    bool first = true;
    auto comma = [&] {
      if (!first) text += "," + Spaces();
      first = false;
    };
    const bool mustHoldSecret = depth == 0;
    for (size_t n = 0; n < members; ++n) {
      comma();
      if (!array) {
        const bool secret = (mustHoldSecret && n == 0) || Chance(3);
        if (secret) {
          text += "\"" + Pick(SecretNames()) + "\"" + Spaces() + ":" + Spaces();
          if (Chance(4)) {
            text += Remember(out, Token(false));  // bare, as broken servers write it
          } else {
            text += nlohmann::json(Remember(out, Token(Chance(2)))).dump();
          }
          continue;
        }
        text += "\"" + Pick(PlainNames()) + "\":" + Spaces();
      }
      text += depth < 5 && Chance(2) ? Json(out, depth + 1) : Plain();
    }
    text += array ? "]" : "}";
    return text;
  }

  std::string Plain() {
    switch (Below(5)) {
      case 0: return std::to_string(Below(100000));
      case 1: return "null";
      case 2: return "\"" + Pick(PlainNames()) + "\"";
      case 3: return "true";
      default: return "\"p" + std::to_string(Below(1000)) + "\"";
    }
  }

  std::mt19937 rng_;
};

}  // namespace secrettexts
