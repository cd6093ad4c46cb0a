// QA settings of the service stand-ins: a short list of key=value pairs,
// given on the command line (--ads fill=0.5,latency=2) or in a file of the
// same pairs, one or more a line, "#" starting a comment. The format is
// described in docs/services.md.
//
// Settings come from people, so nothing here throws: an unknown key, a value
// of the wrong form or an unreadable file becomes a problem text, and the
// setting keeps its default.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/log.hpp"

namespace engine {

struct SettingsPair {
  std::string key;
  std::string value;
};

struct SettingsText {
  std::vector<SettingsPair> pairs;
  std::vector<std::string> problems;
};

// Pairs separated by commas or line ends; blanks around keys and values are
// dropped; empty items are skipped.
SettingsText ParseSettingsList(std::string_view text);

// `argument` is the path of a settings file, or an inline list: a text with
// "=" that names no existing file is taken as the list itself.
SettingsText ReadSettingsArgument(std::string_view argument);

// Value readers shared by the stand-ins' settings; each gives nothing when
// the text is not of its form.
std::optional<double> ReadNumber(std::string_view text);
std::optional<double> ReadRate(std::string_view text);     // 0 to 1
std::optional<double> ReadSeconds(std::string_view text);  // 0 or more
std::optional<bool> ReadFlag(std::string_view text);       // true/false, yes/no, on/off, 1/0
std::optional<uint64_t> ReadWhole(std::string_view text);

// The keys of one stand-in's settings record `S` and how each is read.
template <class S>
class SettingsSchema {
 public:
  // Reads `value` into the record; returns false when it is not of the form.
  using Reader = std::function<bool(S&, std::string_view value)>;

  struct Result {
    S settings;
    std::vector<std::string> problems;
  };

  explicit SettingsSchema(std::string name) : name_(std::move(name)) {}

  SettingsSchema& Key(std::string key, std::string form, Reader reader) {
    keys_.push_back({std::move(key), std::move(form), std::move(reader)});
    return *this;
  }
  SettingsSchema& Rate(std::string key, double S::*field) {
    return Key(std::move(key), "a number from 0 to 1", Into(field, ReadRate));
  }
  SettingsSchema& Seconds(std::string key, double S::*field) {
    return Key(std::move(key), "a number of seconds, 0 or more", Into(field, ReadSeconds));
  }
  SettingsSchema& Number(std::string key, double S::*field) {
    return Key(std::move(key), "a number", Into(field, ReadNumber));
  }
  SettingsSchema& Flag(std::string key, bool S::*field) {
    return Key(std::move(key), "true or false", Into(field, ReadFlag));
  }
  SettingsSchema& Text(std::string key, std::string S::*field) {
    return Key(std::move(key), "a text", [field](S& s, std::string_view v) {
      s.*field = std::string(v);
      return true;
    });
  }

  Result Apply(const SettingsText& text, S settings = {}) const {
    Result result{std::move(settings), text.problems};
    for (const SettingsPair& pair : text.pairs) {
      const Entry* entry = Find(pair.key);
      if (!entry) {
        result.problems.push_back(name_ + ": unknown key \"" + pair.key + "\" ignored (known: " + KnownKeys() + ")");
      } else if (!entry->reader(result.settings, pair.value)) {
        result.problems.push_back(name_ + ": " + pair.key + "=" + pair.value + " is not " + entry->form +
                                  "; the default stays");
      }
    }
    return result;
  }

  // Parses `argument` (file or inline list) and logs every problem as an error.
  S Load(std::string_view argument, S settings = {}) const {
    SettingsText text = ReadSettingsArgument(argument);
    for (auto& p : text.problems) p = name_ + ": " + p;
    Result result = Apply(text, std::move(settings));
    for (const auto& problem : result.problems) Log::Error(problem);
    return std::move(result.settings);
  }

 private:
  struct Entry {
    std::string key;
    std::string form;
    Reader reader;
  };

  template <class V, class Read>
  static Reader Into(V S::*field, Read read) {
    return [field, read](S& s, std::string_view v) {
      auto parsed = read(v);
      if (!parsed) return false;
      s.*field = static_cast<V>(*parsed);
      return true;
    };
  }

  const Entry* Find(std::string_view key) const {
    for (const Entry& e : keys_)
      if (e.key == key) return &e;
    return nullptr;
  }

  std::string KnownKeys() const {
    std::string out;
    for (const Entry& e : keys_) out += (out.empty() ? "" : ", ") + e.key;
    return out;
  }

  std::string name_;
  std::vector<Entry> keys_;
};

}  // namespace engine
