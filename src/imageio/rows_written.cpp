/*
 * Hands out one shared atomic counter that starts at zero.
 */
#include "rows_written.h"

namespace omniremap {

std::atomic<uint64_t>& rows_written()
{
    static std::atomic<uint64_t> count{0};
    return count;
}

}  // namespace omniremap
