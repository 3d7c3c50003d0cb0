// Files the image readers and writers open: a handle that closes itself on
// every way out, and an output file that only appears under its name once
// everything in it has been written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "omniremap/files.h"

namespace omniremap {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An input file, closed when the handle goes.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for binary reading; empty when it cannot be opened.
FileHandle open_for_reading(const char* path);

// An output file written under a temporary name in the same directory and
// renamed onto its own name by commit(). A symbolic link is written through:
// the file it names is replaced and the link stays. A file replaced keeps its
// permission bits. The temporary's name is shortened when the name and its
// suffix would be longer than the directory takes; a name that is itself
// too long fails open() with errno ENAMETOOLONG. Until then a good file of that name
// stays as it was; a file that is dropped without a commit is removed.
struct OutputFile {
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file; false when it cannot be created. Within a
    // WriteToMemory, takes its bytes instead and creates nothing.
    bool open(const char* path);
    // Writes bytes where the position is, moving it on; false (and every
    // later call false) once a write failed.
    bool write(const void* data, size_t size);
    // The position, and a new one (whence as fseek's): writers that go back
    // to fill in what they wrote before (OpenEXR's offsets, TIFF's
    // directory). A position past the end leaves zeros up to it.
    int64_t tell();
    bool seek(int64_t offset, int whence);
    // Reads back bytes already written from the position; the bytes so far.
    size_t read(void* data, size_t size);
    int64_t size();
    // Makes the output at least `bytes` long, so that write_at can place
    // blocks from several threads at once; writes `size` bytes at `offset`
    // without moving the position.
    bool reserve(uint64_t bytes);
    bool write_at(const void* data, size_t size, uint64_t offset);
    // Flushes, closes and renames into place; false when any of it failed,
    // in which case the temporary is gone and the target untouched. In
    // memory the bytes stay in the WriteToMemory's buffer, or are cleared
    // when anything failed.
    bool commit();

    bool in_memory() const { return memory != nullptr; }

    std::FILE* file = nullptr;
    std::string target;
    std::string temporary;
    bool failed = false;
    // The bytes of a write into memory, and where the next write goes.
    std::vector<unsigned char>* memory = nullptr;
    uint64_t position = 0;
};

// While a WriteToMemory is open on a thread, the one OutputFile opened there
// writes into `bytes` instead of a file: nothing is created, named or
// renamed on any file system. A second OutputFile opened in its scope fails
// (a write into memory makes one file).
class WriteToMemory {
public:
    explicit WriteToMemory(std::vector<unsigned char>& bytes);
    ~WriteToMemory();
    WriteToMemory(const WriteToMemory&) = delete;
    WriteToMemory& operator=(const WriteToMemory&) = delete;

private:
    std::vector<unsigned char>* previous_;
    bool previous_taken_;
};

// remove_temporaries_on_signals (omniremap/files.h) removes the
// temporaries of every OutputFile and HeldFiles that exists when a signal
// ends the program.

// Finished files not yet under their names: while a HoldCommits is open on
// a thread, a commit() there flushes and closes its file but leaves the
// rename to whoever holds the list, so that files written side by side can
// still appear one after the other, up to the first that failed.
struct HeldFiles {
    HeldFiles() = default;
    ~HeldFiles();  // removes the temporaries never renamed
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;

    // Renames the held files in the order they were committed. At the first
    // rename that fails, gives false and the target of that file in
    // `failed_target`, and removes it and every later temporary.
    bool rename_all(std::string& failed_target);

    struct File {
        std::string temporary;
        std::string target;
    };
    std::vector<File> files;
};

class HoldCommits {
public:
    explicit HoldCommits(HeldFiles& held);
    ~HoldCommits();
    HoldCommits(const HoldCommits&) = delete;
    HoldCommits& operator=(const HoldCommits&) = delete;

private:
    HeldFiles* previous_;
};

}  // namespace omniremap
