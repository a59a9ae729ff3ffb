/*
 * Expected holds either a value or an error in one std::variant, index 0 for the value and index 1
 * for the error. unexpected() wraps an error so a return statement selects the error side without
 * ambiguity. Accessors assert the side they read, so reading the wrong side is caught only in
 * builds with assertions enabled. The void specialisation keeps an error plus a flag instead of a
 * variant.
 */
#pragma once
// A small value-or-error type: the program's failures are values, not
// exceptions (std::expected arrives only with C++23).

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace ordyn_velk {

template <class E>
struct Unexpected {
    E error;
};

// The argument is decayed, so a string literal becomes an Unexpected<const char*>, which the
// converting constructor turns into E.
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
    return {std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Expected {
  public:
    // Available only when T is default-constructible; it starts out holding a value-initialised T.
    Expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
    Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    // Accepts an Unexpected of any G from which E can be constructed, so a Failure or plain text
    // can be returned as the error.
    template <class G>
    Expected(Unexpected<G> u) : v_(std::in_place_index<1>, E(std::move(u.error))) {}

    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & {
        assert(has_value());
        return std::get<0>(v_);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<0>(v_);
    }
    T&& value() && {
        assert(has_value());
        return std::get<0>(std::move(v_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & {
        assert(!has_value());
        return std::get<1>(v_);
    }
    const E& error() const& {
        assert(!has_value());
        return std::get<1>(v_);
    }
    E&& error() && {
        assert(!has_value());
        return std::get<1>(std::move(v_));
    }

    // Returns a copy of the held value, or the fallback converted to T; the error itself is
    // ignored.
    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(fallback));
    }

  private:
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
  public:
    Expected() = default;
    template <class G>
    Expected(Unexpected<G> u) : error_(E(std::move(u.error))), failed_(true) {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    void value() const { assert(has_value()); }
    E& error() & {
        assert(failed_);
        return error_;
    }
    const E& error() const& {
        assert(failed_);
        return error_;
    }
    E&& error() && {
        assert(failed_);
        return std::move(error_);
    }

  private:
    // A successful result still holds a default-constructed error_, so E must be
    // default-constructible.
    E error_{};
    bool failed_ = false;
};

}  // namespace ordyn_velk
