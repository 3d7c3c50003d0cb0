// A count of the picture rows the writers have encoded, over the whole
// process and every thread: a front end reads it to show how far a write
// is. Nothing in the library depends on its value.
#pragma once

#include <atomic>
#include <cstdint>

namespace omniremap {

inline std::atomic<uint64_t>& rows_written()
{
    static std::atomic<uint64_t> count{0};
    return count;
}

}  // namespace omniremap
