// What a parser or a check of outside input gives back: the value, or the
// text saying why there is none. The text is written to be read in a log
// line ("bad port \"99999\""); the caller adds where the input came from.
//
//   Result<Url> url = ParseUrl(text);
//   if (!url) return Log::Error("bad address: " + url.error());
//   Use(*url);
//
// A function makes a failure with `return Failure{"why"};` and a value by
// returning it. Result<void> is a check: `return {};` when it passes.
// Reading the value of a failure, or the error of a success, is a fault in
// the calling code and throws BadResultAccess.
#pragma once

#include <concepts>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace engine {

// Why there is no value.
struct Failure {
  std::string text;
};

class BadResultAccess : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_reference_v<T>, "a Result holds its value");
  static_assert(!std::is_same_v<std::remove_cv_t<T>, Failure>, "a Failure is the error side already");

 public:
  using value_type = T;

  // Any value T can be made from, so `return url;` and `return "text";` work.
  template <class U = T>
    requires(std::constructible_from<T, U &&> && !std::same_as<std::remove_cvref_t<U>, Result> &&
             !std::same_as<std::remove_cvref_t<U>, Failure>)
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return Checked(); }
  const T& value() const& { return const_cast<Result*>(this)->Checked(); }
  T&& value() && { return std::move(Checked()); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const {
    if (ok()) throw BadResultAccess("error() of a Result that holds a value");
    return std::get<1>(state_).text;
  }

 private:
  T& Checked() {
    if (!ok()) throw BadResultAccess("value() of a failed Result: " + std::get<1>(state_).text);
    return std::get<0>(state_);
  }

  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;

  Result() = default;  // passed
  Result(Failure failure) : failure_(std::move(failure)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  const std::string& error() const {
    if (ok()) throw BadResultAccess("error() of a Result that passed");
    return failure_.text;
  }

 private:
  Failure failure_;
  bool failed_ = false;
};

}  // namespace engine
