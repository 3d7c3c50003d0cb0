#include "workers.h"

#include <sched.h>

#include <cerrno>

namespace omniremap {

int usable_cpu_count()
{
    // The mask is as large as the kernel's CPU limit, which can exceed the
    // fixed cpu_set_t; grow the set until the kernel accepts its size.
    for (int cpus = 1024; cpus <= (1 << 22); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(static_cast<size_t>(cpus));
        if (set == nullptr) break;
        const size_t size = CPU_ALLOC_SIZE(static_cast<size_t>(cpus));
        CPU_ZERO_S(size, set);
        const int status = sched_getaffinity(0, size, set);
        const int err = errno;
        const int count = status == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (status == 0) return count > 0 ? count : 1;
        if (err != EINVAL) break;
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? static_cast<int>(hardware) : 1;
}

}  // namespace omniremap
