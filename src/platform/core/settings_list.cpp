/*
 * Turns settings text into key=value pairs and problem texts, and reads single values strictly.
 * ReadSettingsArgument decides between file and inline list; both end in ParseSettingsList, which
 * cuts lines, comments and items and hands each item to ParseItem. Keys are not checked here, and
 * a value reader reports a bad form only as an empty optional.
 */
#include "platform/core/settings_list.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace engine {

namespace {

// The result points into the caller's text, so it must not outlive it.
std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void ParseItem(std::string_view item, SettingsText& out) {
  item = Trim(item);
  if (item.empty()) return;
  // Only the first "=" splits: "a=b=c" gives key "a" and value "b=c". An empty value, as in "a=",
  // is kept as a pair.
  const size_t eq = item.find('=');
  if (eq == std::string_view::npos) {
    out.problems.push_back("\"" + std::string(item) + "\" is not key=value; ignored");
    return;
  }
  std::string_view key = Trim(item.substr(0, eq));
  if (key.empty()) {
    out.problems.push_back("\"" + std::string(item) + "\" has no key; ignored");
    return;
  }
  out.pairs.push_back({std::string(key), std::string(Trim(item.substr(eq + 1)))});
}

}  // namespace

SettingsText ParseSettingsList(std::string_view text) {
  SettingsText out;
  size_t lineStart = 0;
  // With <=, the end of the text still counts as a line start; the empty line this can give is
  // skipped by ParseItem. The step past the end then stops the loop.
  while (lineStart <= text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    // The comment goes before the commas are looked at, so a comma inside it starts no item; a
    // value therefore cannot contain "#".
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    size_t itemStart = 0;
    // For "a=1,b=2" the items start at 0 and 4; the next start, 8, is past the length 7 and ends
    // the loop.
    while (itemStart <= line.size()) {
      size_t comma = line.find(',', itemStart);
      if (comma == std::string_view::npos) comma = line.size();
      ParseItem(line.substr(itemStart, comma - itemStart), out);
      itemStart = comma + 1;
    }
    lineStart = lineEnd + 1;
  }
  return out;
}

SettingsText ReadSettingsArgument(std::string_view argument) {
  const std::string path(Trim(argument));
  std::error_code ec;
  // The file test comes first, so an existing file with "=" in its name is read as a file. The
  // error_code form reports a failed lookup as false instead of throwing.
  const bool isFile = !path.empty() && std::filesystem::is_regular_file(path, ec);
  if (!isFile) {
    if (path.find('=') != std::string::npos || path.empty()) return ParseSettingsList(path);
    SettingsText out;
    out.problems.push_back("cannot read the settings file \"" + path + "\"; defaults are used");
    return out;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Catches a file that did not open. An empty file sets the fail state on `text`, not on `in`,
  // and so parses as an empty list.
  if (!in && !in.eof()) {
    SettingsText out;
    out.problems.push_back("cannot read the settings file \"" + path + "\"; defaults are used");
    return out;
  }
  return ParseSettingsList(text.str());
}

std::optional<double> ReadNumber(std::string_view text) {
  text = Trim(text);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used, so "0.5s" is refused; from_chars accepts "inf" and "nan", which
  // isfinite turns away.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<double> ReadRate(std::string_view text) {
  auto v = ReadNumber(text);
  if (!v || *v < 0 || *v > 1) return std::nullopt;
  return v;
}

std::optional<double> ReadSeconds(std::string_view text) {
  auto v = ReadNumber(text);
  if (!v || *v < 0) return std::nullopt;
  return v;
}

std::optional<bool> ReadFlag(std::string_view text) {
  const std::string v = Lower(Trim(text));
  if (v == "true" || v == "yes" || v == "on" || v == "1") return true;
  if (v == "false" || v == "no" || v == "off" || v == "0") return false;
  return std::nullopt;
}

std::optional<uint64_t> ReadWhole(std::string_view text) {
  text = Trim(text);
  uint64_t value = 0;
  // For an unsigned type from_chars takes no minus sign, so "-1" is refused, and a number too
  // large for 64 bits gives an error instead of wrapping.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace engine
