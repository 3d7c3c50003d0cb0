// How the library reports what went wrong: as values, never by printing or
// exiting. A failed call gives a Status whose message holds the lines the
// command line prints for it, word for word.
#pragma once

#include <string>
#include <utility>

namespace omniremap {

struct Status {
    bool failed = false;
    // Zero or more lines, each ending in '\n'. A failure may come without a
    // line (an argument no front end passes, say); a success has none.
    std::string message;

    bool ok() const { return !failed; }
    explicit operator bool() const { return !failed; }

    static Status success() { return {}; }
    static Status failure(std::string text = {}) { return {true, std::move(text)}; }
};

// A value together with the status of the call that made it; the value is
// meaningful only when the status is ok.
template <typename T>
struct Result {
    Status status;
    T value{};

    bool ok() const { return status.ok(); }
};

}  // namespace omniremap
