// How the library reports what went wrong: as values, never by printing or
// exiting. A failed call gives a Status whose message holds the lines the
// command line prints for it, word for word, and whose code says what kind
// of fault it was, for a caller that reacts by cause (a front end choosing
// an exception class, a batch retrying only what ran out of memory).
#pragma once

#include <new>
#include <string>
#include <type_traits>
#include <utility>

namespace omniremap {

// The cause of a failure.
enum class ErrorCode : int {
    none,              // no failure
    io,                // a file could not be found, opened, read, written or renamed
    format,            // a file's bytes are not what its format allows
    invalid_argument,  // a value passed in is out of range or disagrees with another
    unsupported,       // valid, but this build or this format cannot do it
    out_of_memory,     // a buffer could not be had
    other,             // a failure whose cause was not given
};

// The word of a code, as in the comments above ("io", "out_of_memory").
inline const char* code_name(ErrorCode code)
{
    switch (code) {
    case ErrorCode::none: return "none";
    case ErrorCode::io: return "io";
    case ErrorCode::format: return "format";
    case ErrorCode::invalid_argument: return "invalid_argument";
    case ErrorCode::unsupported: return "unsupported";
    case ErrorCode::out_of_memory: return "out_of_memory";
    case ErrorCode::other: return "other";
    }
    return "other";
}

struct [[nodiscard]] Status {
    bool failed = false;
    // Zero or more lines, each ending in '\n'. A failure may come without a
    // line (an argument no front end passes, say); a success has none.
    std::string message;
    // The cause, set by the part that found the fault; read it through
    // error(), which also covers a failure marked without one.
    ErrorCode code = ErrorCode::none;

    bool ok() const { return !failed; }
    explicit operator bool() const { return !failed; }
    // none for a success, `other` for a failure that named no cause.
    ErrorCode error() const
    {
        if (!failed) return ErrorCode::none;
        return code == ErrorCode::none ? ErrorCode::other : code;
    }

    static Status success() { return {}; }
    static Status failure(std::string text = {}, ErrorCode cause = ErrorCode::other)
    {
        return {true, std::move(text), cause};
    }
    static Status failure(ErrorCode cause, std::string text = {}) { return {true, std::move(text), cause}; }
};

// A value together with the status of the call that made it; the value is
// meaningful only when the status is ok. T need not have a default
// constructor: a Result made from a failed Status holds no value at all
// (has_value() false), one made from a value holds it. The default
// constructor, for a T that has one, starts with a default value and an ok
// status, for code that fills `value` in place.
template <typename T>
struct [[nodiscard]] Result {
    Status status;
    union {
        T value;
    };

    Result() requires std::is_default_constructible_v<T> : value(), holds_(true) {}
    Result(T made) : value(std::move(made)), holds_(true) {}  // NOLINT: a value is a result
    Result(Status failure) : status(std::move(failure)), holds_(false) {}  // NOLINT: so is a failure
    Result(const Result& other) : status(other.status), holds_(other.holds_)
    {
        if (holds_) ::new (static_cast<void*>(&value)) T(other.value);
    }
    Result(Result&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
        : status(std::move(other.status)), holds_(other.holds_)
    {
        if (holds_) ::new (static_cast<void*>(&value)) T(std::move(other.value));
    }
    Result& operator=(const Result& other)
    {
        if (this != &other) assign(other.status, other.holds_ ? &other.value : nullptr);
        return *this;
    }
    Result& operator=(Result&& other) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                               std::is_nothrow_move_assignable_v<T>)
    {
        if (this == &other) return *this;
        status = std::move(other.status);
        if (holds_ && other.holds_) {
            value = std::move(other.value);
        } else if (other.holds_) {
            ::new (static_cast<void*>(&value)) T(std::move(other.value));
            holds_ = true;
        } else {
            clear();
        }
        return *this;
    }
    ~Result() { clear(); }

    bool ok() const { return status.ok(); }
    bool has_value() const { return holds_; }

private:
    void clear()
    {
        if (holds_) value.~T();
        holds_ = false;
    }
    void assign(const Status& other_status, const T* other_value)
    {
        status = other_status;
        if (other_value == nullptr) {
            clear();
        } else if (holds_) {
            value = *other_value;
        } else {
            ::new (static_cast<void*>(&value)) T(*other_value);
            holds_ = true;
        }
    }

    bool holds_ = false;
};

}  // namespace omniremap
