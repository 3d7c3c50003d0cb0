#include "held_streams.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "../panorama.h"

namespace omniremap {

namespace {

std::mutex g_mutex;
// Each pipe's name and the memory file its bytes were copied into, for the
// life of the process (a source is read once a run).
std::map<std::string, int> g_copies;

bool pipe_signature(const unsigned char* bytes, size_t count)
{
    return count >= 2 && bytes[0] == 'P' && (bytes[1] == '6' || bytes[1] == 'F' || bytes[1] == 'f');
}

// Copies the pipe into a memory file; -1 when none could be made.
int copy_of_pipe(const char* path)
{
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    const int out = ::memfd_create("omniremap-source", MFD_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return -1;
    }
    std::vector<unsigned char> buffer(1 << 20);
    const std::uint64_t most = memory_left();
    std::uint64_t total = 0;
    bool checked = false;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (!checked && (total > 0 || got >= 2)) {
            checked = true;
            if (!pipe_signature(buffer.data(), static_cast<size_t>(got))) {
                // Not a format read from a pipe: what came is kept for the
                // reader's refusal, the rest left unread.
                if (::write(out, buffer.data(), static_cast<size_t>(got)) != got) break;
                break;
            }
        }
        if (total + static_cast<std::uint64_t>(got) > most) break;  // the reader finds it cut short
        if (::write(out, buffer.data(), static_cast<size_t>(got)) != got) break;
        total += static_cast<std::uint64_t>(got);
    }
    ::close(in);
    return out;
}

}  // namespace

bool is_pipe(const char* path)
{
    struct stat info {};
    return path != nullptr && ::stat(path, &info) == 0 && S_ISFIFO(info.st_mode);
}

std::string readable_path(const char* path)
{
    if (!is_pipe(path)) return path != nullptr ? path : "";
    std::lock_guard<std::mutex> lock(g_mutex);
    auto found = g_copies.find(path);
    if (found == g_copies.end()) found = g_copies.emplace(path, copy_of_pipe(path)).first;
    if (found->second < 0) return path;
    return "/proc/self/fd/" + std::to_string(found->second);
}

}  // namespace omniremap
