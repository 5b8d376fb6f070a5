#pragma once
// A value or the reason there is none. Shaped like C++23's std::expected
// (value(), error(), has_value(), operator*, operator->, Unexpected for the
// failing side) so that it can become that type once the compilers we build
// with have it. Each layer names its own error type; nothing is squeezed
// into another layer's words on the way up.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace velt {

template <typename E>
class Unexpected {
public:
    explicit Unexpected(E error) : error_(std::move(error)) {}
    E& error() & { return error_; }
    const E& error() const& { return error_; }
    E&& error() && { return std::move(error_); }

private:
    E error_;
};

template <typename E>
Unexpected(E) -> Unexpected<E>;

template <typename T, typename E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    template <typename U = T>
        requires std::is_constructible_v<T, U&&>
    Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value))
    {}
    template <typename G>
    Result(Unexpected<G> failure) : state_(std::in_place_index<1>, std::move(failure).error())
    {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { assert(has_value()); return std::get<0>(state_); }
    const T& value() const& { assert(has_value()); return std::get<0>(state_); }
    T&& value() && { assert(has_value()); return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { assert(!has_value()); return std::get<1>(state_); }
    const E& error() const& { assert(!has_value()); return std::get<1>(state_); }
    E&& error() && { assert(!has_value()); return std::get<1>(std::move(state_)); }

    template <typename U>
    T value_or(U&& fallback) const& { return has_value() ? value() : static_cast<T>(std::forward<U>(fallback)); }

private:
    std::variant<T, E> state_;
};

// Nothing to give back on success: Result<void, E> holds only the failure.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <typename G>
    Result(Unexpected<G> failure) : error_(std::move(failure).error()), failed_(true)
    {}

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    void value() const { assert(has_value()); }
    E& error() & { assert(failed_); return error_; }
    const E& error() const& { assert(failed_); return error_; }

private:
    E error_{};
    bool failed_ = false;
};

} // namespace velt
