#include "output_file.h"
#include "held_streams.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace omniremap {

FileHandle open_for_reading(const char* path)
{
    if (path == nullptr) return FileHandle();
    return FileHandle(std::fopen(readable_path(path).c_str(), "rb"));
}

namespace {

// Distinguishes the temporaries of one process; exclusive creation keeps two
// processes (or a stale leftover) from sharing one.
std::atomic<unsigned> temporary_counter{0};

// The list the commits of this thread go to instead of being renamed.
thread_local HeldFiles* held_here = nullptr;

// The buffer the next OutputFile of this thread writes into, and whether one
// has taken it.
thread_local std::vector<unsigned char>* memory_here = nullptr;
thread_local bool memory_taken = false;

// The temporaries that exist now, for a signal handler to remove: fixed
// slots, so that the handler neither allocates nor follows a pointer that
// another thread may free. A name is written while its slot is free and
// published by the slot's state.
constexpr int kTemporarySlots = 128;
struct TemporarySlot {
    std::atomic<int> state{0};  // 0 free, 1 being written, 2 a live name
    char name[PATH_MAX];
};
TemporarySlot temporary_slots[kTemporarySlots];

// The slot holding `name`, or -1 when every slot is taken (the file is then
// only removed by its owner).
int remember_temporary(const std::string& name)
{
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kTemporarySlots; ++i) {
        int expected = 0;
        if (temporary_slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(temporary_slots[i].name, name.c_str(), name.size() + 1);
            temporary_slots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void forget_temporary(const std::string& name)
{
    for (TemporarySlot& slot : temporary_slots)
        if (slot.state.load() == 2 && name == slot.name) {
            slot.state.store(0);
            return;
        }
}

void remove_temporary(std::string& name)
{
    if (name.empty()) return;
    forget_temporary(name);
    std::remove(name.c_str());
    name.clear();
}

void discard(OutputFile& out)
{
    if (out.memory != nullptr) {
        out.memory->clear();
        out.memory = nullptr;
        out.position = 0;
    }
    if (out.file != nullptr) {
        std::fclose(out.file);
        out.file = nullptr;
    }
    remove_temporary(out.temporary);
}

// The file a name stands for: a symbolic link is followed to what it names
// (which may not exist yet), so that the file written replaces the link's
// target and the link stays. Gives the name itself when it is no link, and
// an empty string for a loop of links.
std::string through_links(const std::string& path)
{
    std::string name = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t length = ::readlink(name.c_str(), link.data(), PATH_MAX);
        if (length <= 0) return name;
        std::string to(link.data(), size_t(length));
        const size_t slash = name.find_last_of('/');
        if (to[0] != '/' && slash != std::string::npos) to = name.substr(0, slash + 1) + to;
        name = to;
    }
    errno = ELOOP;
    return {};
}

// The longest file name the directory of `path` takes.
size_t longest_name(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const long most = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    return most > 0 ? size_t(most) : size_t(NAME_MAX);
}

// The temporary for `target` with suffix `suffix`: the target's name and the
// suffix, the name shortened (at a character boundary) when both would be
// longer than the directory takes.
std::string temporary_name(const std::string& target, const std::string& suffix, size_t most)
{
    const size_t slash = target.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string base = target.substr(start);
    if (base.size() + suffix.size() > most) {
        size_t keep = most > suffix.size() + 1 ? most - suffix.size() - 1 : 0;
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
        // A leading dot keeps the shortened name apart from the picture
        // names a run writes.
        base.resize(keep);
        base.insert(base.begin(), '.');
    }
    return target.substr(0, start) + base + suffix;
}

// Removes every temporary that exists, then ends the process as the signal
// would have. Only async-signal-safe calls.
void on_interrupt(int signal)
{
    for (TemporarySlot& slot : temporary_slots)
        if (slot.state.load() == 2) ::unlink(slot.name);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

OutputFile::~OutputFile() { discard(*this); }

bool OutputFile::open(const char* path)
{
    discard(*this);
    failed = false;
    if (path == nullptr || *path == '\0') return false;
    if (memory_here != nullptr) {
        if (memory_taken) {
            errno = EEXIST;
            return false;
        }
        memory_taken = true;
        memory = memory_here;
        memory->clear();
        position = 0;
        target = path;
        return true;
    }
    target = through_links(path);
    if (target.empty()) return false;
    const size_t most = longest_name(target);
    const size_t slash = target.find_last_of('/');
    if (target.size() - (slash == std::string::npos ? 0 : slash + 1) > most) {
        errno = ENAMETOOLONG;
        return false;
    }
    // An existing file keeps its permissions: the new one is given them.
    struct stat existing {};
    const bool replaces = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string name =
            temporary_name(target, ".partial" + std::to_string(temporary_counter.fetch_add(1)), most);
        // "x": never take over a file that already exists under that name.
        // The slot is taken first, so that no signal finds the file unlisted.
        const int slot = remember_temporary(name);
        file = std::fopen(name.c_str(), "wbx");
        if (file != nullptr) {
            temporary = name;
            if (replaces) ::fchmod(::fileno(file), existing.st_mode & 07777);
            return true;
        }
        const int cause = errno;
        if (slot >= 0) temporary_slots[slot].state.store(0);
        errno = cause;
        // Only a name clash is worth another attempt; anything else (no
        // such directory, no permission) fails the same way every time.
        std::FILE* probe = std::fopen(name.c_str(), "rb");
        if (probe == nullptr) return false;
        std::fclose(probe);
    }
    return false;
}

bool OutputFile::write(const void* data, size_t size)
{
    if ((file == nullptr && memory == nullptr) || failed) return false;
    if (size == 0) return true;
    if (memory != nullptr) {
        if (position + size > memory->size()) memory->resize(position + size);
        std::memcpy(memory->data() + position, data, size);
        position += size;
        return true;
    }
    if (std::fwrite(data, 1, size, file) != size) failed = true;
    return !failed;
}

int64_t OutputFile::tell()
{
    if (memory != nullptr) return static_cast<int64_t>(position);
    return file != nullptr ? static_cast<int64_t>(ftello(file)) : -1;
}

bool OutputFile::seek(int64_t offset, int whence)
{
    if (memory != nullptr) {
        const int64_t from = whence == SEEK_CUR ? static_cast<int64_t>(position)
                             : whence == SEEK_END ? static_cast<int64_t>(memory->size())
                                                  : 0;
        if (from + offset < 0) return false;
        position = static_cast<uint64_t>(from + offset);
        return true;
    }
    return file != nullptr && fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

size_t OutputFile::read(void* data, size_t size)
{
    if (memory != nullptr) {
        const size_t left = position < memory->size() ? memory->size() - static_cast<size_t>(position) : 0;
        const size_t got = std::min(size, left);
        if (got > 0) std::memcpy(data, memory->data() + position, got);
        position += got;
        return got;
    }
    return file != nullptr ? std::fread(data, 1, size, file) : 0;
}

int64_t OutputFile::size()
{
    if (memory != nullptr) return static_cast<int64_t>(memory->size());
    struct stat info {};
    if (file == nullptr || std::fflush(file) != 0 || ::fstat(::fileno(file), &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

bool OutputFile::reserve(uint64_t bytes)
{
    if (memory == nullptr || failed) return !failed && file != nullptr;
    if (memory->size() < bytes) memory->resize(bytes);
    return true;
}

bool OutputFile::write_at(const void* data, size_t size, uint64_t offset)
{
    if (failed) return false;
    if (memory != nullptr) {
        // Only within what reserve() made: blocks from several threads
        // land side by side and never move the buffer.
        if (offset + size > memory->size()) return false;
        std::memcpy(memory->data() + offset, data, size);
        return true;
    }
    if (file == nullptr) return false;
    const int fd = ::fileno(file);
    const unsigned char* from = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, from, size, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        from += done;
        size -= static_cast<size_t>(done);
        offset += static_cast<uint64_t>(done);
    }
    return true;
}

bool OutputFile::commit()
{
    if (memory != nullptr) {
        if (failed) {
            discard(*this);
            return false;
        }
        memory = nullptr;
        position = 0;
        return true;
    }
    if (file == nullptr) return false;
    if (std::fflush(file) != 0 || std::ferror(file) != 0) failed = true;
    const int closed = std::fclose(file);
    file = nullptr;
    if (closed != 0) failed = true;
    if (!failed && held_here != nullptr) {
        // Still listed for the signal handler until it is renamed.
        held_here->files.push_back({temporary, target});
        temporary.clear();
        return true;
    }
    if (!failed && std::rename(temporary.c_str(), target.c_str()) != 0) failed = true;
    if (failed) {
        discard(*this);
        return false;
    }
    forget_temporary(temporary);
    temporary.clear();
    return true;
}

HeldFiles::~HeldFiles()
{
    for (File& file : files) remove_temporary(file.temporary);
}

bool HeldFiles::rename_all(std::string& failed_target)
{
    size_t done = 0;
    bool good = true;
    for (; done < files.size(); ++done)
        if (std::rename(files[done].temporary.c_str(), files[done].target.c_str()) != 0) {
            failed_target = files[done].target;
            good = false;
            break;
        } else {
            forget_temporary(files[done].temporary);
        }
    // What was renamed is no longer a temporary; the rest goes with the list.
    files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(done));
    if (!good) {
        for (File& file : files) remove_temporary(file.temporary);
        files.clear();
    }
    return good;
}

void remove_temporaries_on_signals()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

HoldCommits::HoldCommits(HeldFiles& held) : previous_(held_here) { held_here = &held; }

WriteToMemory::WriteToMemory(std::vector<unsigned char>& bytes) : previous_(memory_here), previous_taken_(memory_taken)
{
    memory_here = &bytes;
    memory_taken = false;
}

WriteToMemory::~WriteToMemory()
{
    memory_here = previous_;
    memory_taken = previous_taken_;
}
HoldCommits::~HoldCommits() { held_here = previous_; }

}  // namespace omniremap
