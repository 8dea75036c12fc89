#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>

// Errors are values, in two shapes only.

// "Maybe an error": nothing on success, else the failure's text.
using Failure = std::optional<std::string>;

// The failure's text on its way into a Result, so that a Result<std::string> can tell it from a value.
struct Fault {
  std::string text;
};

// "A value or an error". True when it holds the value, as std::optional is.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Fault fault) : state_(std::in_place_index<1>, std::move(fault.text)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  // The failure's text; only for a Result that holds none of the value.
  const std::string& error() const { return std::get<1>(state_); }
  // The Result as "maybe an error", for callers that need no value.
  Failure failure() const { return *this ? Failure() : Failure(error()); }

 private:
  std::variant<T, std::string> state_;
};
