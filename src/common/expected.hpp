/*
 * Gives the code `orvi::expected` and `orvi::unexpected`: these are the standard types when the
 * library has them. Otherwise a value-or-error class is built on std::variant, with the value at
 * index 0 and the error at index 1. `has_value` checks that index. The accessors use std::get, so
 * reading the wrong side throws std::bad_variant_access. The `void` case has no value to store and
 * keeps a success flag plus an error that is default-constructed until a failure sets it.
 */
#pragma once
// std::expected where the standard library offers it. The fuzz build uses clang 14,
// whose concepts level hides libstdc++'s <expected>; it gets a small stand-in with the
// subset of the interface we use.
#include <version>
#if defined(__cpp_lib_expected)
#include <expected>
namespace orvi {
using std::expected;
using std::unexpected;
}  // namespace orvi
#else
#include <utility>
#include <variant>
namespace orvi {
template <class E>
class unexpected {
 public:
  // Wraps an error so it can convert into an `expected` in its failure state.
  constexpr explicit unexpected(E e) : e_(std::move(e)) {}
  constexpr const E& error() const& { return e_; }
  constexpr E& error() & { return e_; }
  constexpr E&& error() && { return std::move(e_); }

 private:
  E e_;
};
template <class E>
unexpected(E) -> unexpected<E>;

template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;
  // A default-constructed `expected` holds a value-initialised T and counts as success.
  constexpr expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
  // Accepts anything T can be built from, which lets a function return a plain value.
  template <class U = T>
  requires std::is_constructible_v<T, U&&>
  constexpr expected(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  // Copies the error out of a named `unexpected`. The overload below moves it from a temporary.
  template <class G>
  constexpr expected(const unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u.error())) {}
  constexpr bool has_value() const { return v_.index() == 0; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr T& value() & { return std::get<0>(v_); }
  constexpr const T& value() const& { return std::get<0>(v_); }
  constexpr T&& value() && { return std::get<0>(std::move(v_)); }
  constexpr T& operator*() & { return std::get<0>(v_); }
  constexpr const T& operator*() const& { return std::get<0>(v_); }
  constexpr T&& operator*() && { return std::get<0>(std::move(v_)); }
  constexpr T* operator->() { return &std::get<0>(v_); }
  constexpr const T* operator->() const { return &std::get<0>(v_); }
  constexpr E& error() & { return std::get<1>(v_); }
  constexpr const E& error() const& { return std::get<1>(v_); }
  constexpr E&& error() && { return std::get<1>(std::move(v_)); }
  template <class U>
  constexpr T value_or(U&& d) const& {
    // Returns a copy of the value, or `d` converted to T when an error is held.
    return has_value() ? value() : static_cast<T>(std::forward<U>(d));
  }

 private:
  std::variant<T, E> v_;
};

template <class E>
class expected<void, E> {
 public:
  // Default construction means success; error() then returns a default E.
  constexpr expected() = default;
  template <class G>
  constexpr expected(const unexpected<G>& u) : e_(u.error()), ok_(false) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : e_(std::move(u.error())), ok_(false) {}
  constexpr bool has_value() const { return ok_; }
  constexpr explicit operator bool() const { return ok_; }
  constexpr void value() const {}
  constexpr void operator*() const {}
  constexpr E& error() & { return e_; }
  constexpr const E& error() const& { return e_; }

 private:
  E e_{};
  bool ok_ = true;
};
}  // namespace orvi
#endif
