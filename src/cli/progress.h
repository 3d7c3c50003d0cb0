// The progress line of a run on standard error: the phase (reading a source,
// resampling, writing), its share done and the time it has left, redrawn a
// few times a second by a thread of its own, so a phase that reports nothing
// by itself (a read, a write) still moves. Only at a terminal, and only once
// the run has taken a second (OMNIREMAP_PROGRESS_AFTER=seconds changes
// that), so scripts and short runs see nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace omniremap {

class Progress {
public:
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    bool enabled() const { return enabled_; }
    // A new phase, its share measured by `share` (0 to 1, called on the
    // progress thread); `unit` says what is counted ("bytes", "rows").
    void phase(const std::string& what, std::function<double()> share);
    // Reading `bytes` bytes of files from now on, counted by what the
    // process reads.
    void reading(const std::string& what, uint64_t bytes);
    // Writing `rows` picture rows from now on, counted by the writers.
    void writing(const std::string& what, uint64_t rows);
    // A line of standard error in the middle of a run: the progress line is
    // cleared for it and drawn again below it.
    void say(const std::string& text);
    // Ends the line (the last phase drawn where it got to) before the run
    // prints its result; nothing is drawn after.
    void finish();
    // The share of the phase, for a phase that reports it (resampling).
    void set_share(double share);

private:
    void loop();
    void draw(double share);

    bool enabled_ = false;
    double after_ = 1.0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point phase_start_ = start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool shown_ = false;
    std::string what_;
    std::function<double()> share_;
    double reported_ = 0.0;
    std::thread thread_;
};

}  // namespace omniremap
