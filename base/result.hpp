// A value or the reason there is none. g++ 12 has no std::expected; this is
// the small part of it the program uses.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace kestrovia::base {

// Carries an error into a Result. Only this wrapper reaches the error state, so a Result whose T
// and E are the same type still tells the two apart.
template <class E>
struct Failure {
    E error;
};

// `return fail(ParseError::bad_port);` reads better than spelling the type.
template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
    return {std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    // Implicit, so a function returning Result can simply return a plain T.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class G>
        requires std::is_constructible_v<E, G>
    Result(Failure<G> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool has_value() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    // Precondition: has_value().
    T& value() & {
        assert(has_value());
        return *std::get_if<0>(&state_);
    }
    const T& value() const& {
        assert(has_value());
        return *std::get_if<0>(&state_);
    }
    // On an rvalue Result the value is moved out, as value_or_fatal does with
    // std::move(result).value().
    T&& value() && {
        assert(has_value());
        return std::move(*std::get_if<0>(&state_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Precondition: !has_value().
    const E& error() const& {
        assert(!has_value());
        return *std::get_if<1>(&state_);
    }
    E&& error() && {
        assert(!has_value());
        return std::move(*std::get_if<1>(&state_));
    }

private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    // A default-constructed Result<void, E> is a success.
    Result() = default;
    template <class G>
        requires std::is_constructible_v<E, G>
    Result(Failure<G> failure) : error_(std::move(failure.error)), failed_(true) {}

    bool has_value() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return has_value(); }

    const E& error() const& {
        assert(failed_);
        return error_;
    }
    E&& error() && {
        assert(failed_);
        return std::move(error_);
    }

private:
    // Present even on success, so E must be default-constructible.
    E error_{};
    bool failed_ = false;
};

}  // namespace kestrovia::base
