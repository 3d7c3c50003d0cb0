#include "output_file.h"

#include <atomic>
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
    if (!failed && std::rename(temporary.c_str(), target.c_str()) != 0) failed = true;
    if (failed) {
        discard(*this);
        return false;
    }
    temporary.clear();
    return true;
}

}  // namespace omniremap
