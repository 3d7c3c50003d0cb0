// Files the image readers and writers open: a handle that closes itself on
// every way out, and an output file that only appears under its name once
// everything in it has been written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace omniremap {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An input file, closed when the handle goes.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for binary reading; empty when it cannot be opened.
FileHandle open_for_reading(const char* path);

// An output file written under a temporary name in the same directory and
// renamed onto its own name by commit(). Until then a good file of that name
// stays as it was; a file that is dropped without a commit is removed.
struct OutputFile {
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file; false when it cannot be created.
    bool open(const char* path);
    // Appends bytes; false (and every later call false) once a write failed.
    bool write(const void* data, size_t size);
    // Flushes, closes and renames into place; false when any of it failed,
    // in which case the temporary is gone and the target untouched.
    bool commit();

    std::FILE* file = nullptr;
    std::string target;
    std::string temporary;
    bool failed = false;
};

}  // namespace omniremap
