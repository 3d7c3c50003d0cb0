// The threads the converter works on (the resampling, the readers and
// writers of rows, the faces read side by side): how many the process may
// run at once, and a loop that hands the indices of a job out to them.
//
// Every index is done by exactly one thread and no two threads ever write
// the same output pixel, so which thread takes which index changes the time
// a job takes, never its result.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace omniremap {

// The processors in this process's affinity mask, as nproc counts them, so
// "taskset -c 0" or a container's CPU set gives one thread per allowed
// processor. At least 1.
int usable_cpu_count();

// Calls task(i) for every i in [0, count), on up to `threads` threads of
// which the calling thread is one. Indices are taken one at a time from a
// shared counter, so a thread that finishes early takes the next one instead
// of waiting for the others. A thread the system refuses to start is no
// failure: the threads already running, at least the caller, do its share.
//
// `progress`, when set, is called on the calling thread now and then with
// the number of indices handed out so far and the count.
using ProgressCall = std::function<void(int64_t done, int64_t count)>;

template <typename Task>
void for_each_index(int64_t count, int threads, const Task& task, const ProgressCall* progress = nullptr)
{
    if (count <= 0) return;
    if (threads > count) threads = static_cast<int>(count);
    if (threads <= 1) {
        for (int64_t i = 0; i < count; ++i) {
            task(i);
            if (progress != nullptr && (i & 15) == 15) (*progress)(i + 1, count);
        }
        return;
    }
    std::atomic<int64_t> next{0};
    auto work = [&next, count, &task] {
        for (int64_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed))
            task(i);
    };
    auto work_and_report = [&next, count, &task, progress] {
        int64_t mine = 0;
        for (int64_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            task(i);
            if ((++mine & 15) == 0) (*progress)(std::min(next.load(std::memory_order_relaxed), count), count);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(threads - 1));
    for (int t = 1; t < threads; ++t) {
        // std::thread reports a refusal (no more threads or memory for a
        // stack) only by throwing; the work is shared out anyway, so stop
        // starting helpers and go on with those there are.
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (progress != nullptr)
        work_and_report();
    else
        work();
    for (std::thread& h : helpers) h.join();
}

}  // namespace omniremap
