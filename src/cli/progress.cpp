/*
 * Keeps one line on standard error up to date while the caller works. The caller names a phase and
 * how its share is measured; a background thread wakes about every 100 ms, asks for the share and
 * redraws. The phase's name, share and start time are shared by both threads under one mutex.
 * Finishing stops the thread and joins it, and the destructor does so too.
 */
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../imageio/rows_written.h"

namespace omniremap {

namespace {

// The bytes this process has read so far, all files and threads together.
uint64_t bytes_read()
{
    // The kernel's rchar counter covers reads from pipes and the page cache too; where the file
    // cannot be opened the count stays 0.
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr) return 0;
    char line[128];
    uint64_t bytes = 0;
    while (std::fgets(line, sizeof line, io) != nullptr)
        if (std::strncmp(line, "rchar:", 6) == 0) bytes = std::strtoull(line + 6, nullptr, 10);
    std::fclose(io);
    return bytes;
}

}  // namespace

Progress::Progress()
{
    enabled_ = ::isatty(2) != 0;
    if (!enabled_) return;
    if (const char* after = std::getenv("OMNIREMAP_PROGRESS_AFTER")) after_ = std::atof(after);
    // Started last, since the loop reads the members set above.
    thread_ = std::thread([this] { loop(); });
}

Progress::~Progress() { finish(); }

void Progress::finish()
{
    // A second call, such as the destructor's, finds the thread already joined and does nothing.
    if (!enabled_ || !thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        if (!what_.empty()) draw(share_ ? share_() : reported_);
    }
    wake_.notify_all();
    // Joined outside the lock, because the loop needs the mutex to wake and see `stop_`.
    thread_.join();
    if (shown_) std::fputc('\n', stderr);
}

void Progress::phase(const std::string& what, std::function<double()> share)
{
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The phase before ends where it got to; the new one starts at once on
    // the line, however short it is.
    if (!what_.empty()) draw(share_ ? share_() : reported_);
    what_ = what;
    share_ = std::move(share);
    reported_ = 0.0;
    phase_start_ = std::chrono::steady_clock::now();
    draw(share_ ? share_() : 0.0);
}

void Progress::reading(const std::string& what, uint64_t bytes)
{
    if (!enabled_) return;
    const uint64_t from = bytes_read();
    // `from` makes the count relative to the phase's start; other reads of the process count as
    // well, hence the cap at 1.
    phase(what, [from, bytes] {
        return bytes == 0 ? 0.0 : std::min(1.0, static_cast<double>(bytes_read() - from) / static_cast<double>(bytes));
    });
}

void Progress::writing(const std::string& what, uint64_t rows)
{
    if (!enabled_) return;
    const uint64_t from = rows_written().load();
    phase(what, [from, rows] {
        return rows == 0 ? 0.0 : std::min(1.0, static_cast<double>(rows_written().load() - from) / static_cast<double>(rows));
    });
}

void Progress::say(const std::string& text)
{
    if (!enabled_) {
        std::fputs(text.c_str(), stderr);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The text must end its own line, or the next redraw returns the cursor and writes over it.
    if (shown_) std::fputs("\r\x1b[K", stderr);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void Progress::set_share(double share)
{
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    reported_ = share;
}

void Progress::loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // The wait releases the mutex, so phases can change meanwhile. `share_` is called with it
        // held and must not call back into this object.
        wake_.wait_for(lock, std::chrono::milliseconds(100));
        if (stop_ || what_.empty()) continue;
        const double share = share_ ? share_() : reported_;
        draw(share);
    }
}

// With the lock held.
void Progress::draw(double share)
{
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    if (seconds < after_) return;
    // Time left assumes a steady pace: 4 s at a share of 0.2 gives 4 * 0.8 / 0.2 = 16 s.
    const double in_phase = std::chrono::duration<double>(now - phase_start_).count();
    char left[48] = "";
    // The time left, once enough of the phase is done to tell.
    if (share >= 0.02 && share < 1.0)
        std::snprintf(left, sizeof left, ", %.1f s left", in_phase * (1.0 - share) / share);
    // The carriage return goes back over the old line, and the closing escape erases what a longer
    // one left at its end.
    std::fprintf(stderr, "\romniremap: %.1f s, %s, %d %%%s\x1b[K", seconds, what_.c_str(),
                 static_cast<int>(share * 100.0), left);
    std::fflush(stderr);
    shown_ = true;
}

}  // namespace omniremap
