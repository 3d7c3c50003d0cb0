#include "output_file.h"

#include <atomic>
#include <cstddef>
#include <cstdio>

namespace omniremap {

FileHandle open_for_reading(const char* path)
{
    if (path == nullptr) return FileHandle();
    return FileHandle(std::fopen(path, "rb"));
}

namespace {

// Distinguishes the temporaries of one process; exclusive creation keeps two
// processes (or a stale leftover) from sharing one.
std::atomic<unsigned> temporary_counter{0};

// The list the commits of this thread go to instead of being renamed.
thread_local HeldFiles* held_here = nullptr;

void discard(OutputFile& out)
{
    if (out.file != nullptr) {
        std::fclose(out.file);
        out.file = nullptr;
    }
    if (!out.temporary.empty()) {
        std::remove(out.temporary.c_str());
        out.temporary.clear();
    }
}

}  // namespace

OutputFile::~OutputFile() { discard(*this); }

bool OutputFile::open(const char* path)
{
    discard(*this);
    failed = false;
    if (path == nullptr || *path == '\0') return false;
    target = path;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string name =
            target + ".partial" + std::to_string(temporary_counter.fetch_add(1));
        // "x": never take over a file that already exists under that name.
        file = std::fopen(name.c_str(), "wbx");
        if (file != nullptr) {
            temporary = name;
            return true;
        }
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
    if (file == nullptr || failed) return false;
    if (size == 0) return true;
    if (std::fwrite(data, 1, size, file) != size) failed = true;
    return !failed;
}

bool OutputFile::commit()
{
    if (file == nullptr) return false;
    if (std::fflush(file) != 0 || std::ferror(file) != 0) failed = true;
    const int closed = std::fclose(file);
    file = nullptr;
    if (closed != 0) failed = true;
    if (!failed && held_here != nullptr) {
        held_here->files.push_back({temporary, target});
        temporary.clear();
        return true;
    }
    if (!failed && std::rename(temporary.c_str(), target.c_str()) != 0) failed = true;
    if (failed) {
        discard(*this);
        return false;
    }
    temporary.clear();
    return true;
}

HeldFiles::~HeldFiles()
{
    for (const File& file : files) std::remove(file.temporary.c_str());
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
        }
    // What was renamed is no longer a temporary; the rest goes with the list.
    files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(done));
    if (!good) {
        for (const File& file : files) std::remove(file.temporary.c_str());
        files.clear();
    }
    return good;
}

HoldCommits::HoldCommits(HeldFiles& held) : previous_(held_here) { held_here = &held; }
HoldCommits::~HoldCommits() { held_here = previous_; }

}  // namespace omniremap
