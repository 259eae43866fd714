#pragma once
// Results carrying either a value or the exact user-facing error text.
//
// Every fallible operation of the native side returns a Result; the text is
// worded where the failure happens and reaches the page unchanged.

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace pagora {

// The failure side of a Result: one human-readable text.
struct Failure {
    std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure.message)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(m_state); }
    const T& value() const& { assert(ok()); return std::get<0>(m_state); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(m_state)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const& { assert(!ok()); return std::get<1>(m_state); }
    std::string&& error() && { assert(!ok()); return std::get<1>(std::move(m_state)); }

private:
    std::variant<T, std::string> m_state;
};

// A Result without a value: success, or the failure text.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Failure failure) : m_error(std::move(failure.message)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const& { assert(!ok()); return *m_error; }
    std::string&& error() && { assert(!ok()); return std::move(*m_error); }

private:
    std::optional<std::string> m_error;
};

}  // namespace pagora

#define PAGORA_CONCAT_INNER(a, b) a##b
#define PAGORA_CONCAT(a, b) PAGORA_CONCAT_INNER(a, b)

// PAGORA_TRY(auto name, expr): declares `name` with the value of a Result,
// or returns its failure from the enclosing function.
#define PAGORA_TRY(decl, expr) PAGORA_TRY_IMPL(decl, expr, PAGORA_CONCAT(pagora_try_, __LINE__))
#define PAGORA_TRY_IMPL(decl, expr, tmp)                     \
    auto tmp = (expr);                                       \
    if (!tmp.ok()) return ::pagora::fail(std::move(tmp).error()); \
    decl = std::move(tmp).value()

// PAGORA_CHECK(expr): returns the failure of a Status or Result, if any.
#define PAGORA_CHECK(expr) PAGORA_CHECK_IMPL(expr, PAGORA_CONCAT(pagora_check_, __LINE__))
#define PAGORA_CHECK_IMPL(expr, tmp)                         \
    do {                                                     \
        auto tmp = (expr);                                   \
        if (!tmp.ok()) return ::pagora::fail(std::move(tmp).error()); \
    } while (0)
