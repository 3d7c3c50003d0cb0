// One file by its exact path, and the same file's bytes in memory.
#include "omniremap/file_io.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "../imageio/output_file.h"
#include "../map_kinds.h"
#include "../panorama.h"
#include "../report.h"
#include "omniremap/format_guess.h"
#include "read_write.h"

namespace omniremap {

namespace {

bool refuse_six_files(MapKind kind, Status& status)
{
    return fail(status, ErrorCode::invalid_argument,
                "A panorama of kind %s is six files: it has no one file to name\n", code_of(kind));
}

// Whether a panorama of `kind` is held in one file, so that an exact name
// or a buffer of bytes can hold it; the refusal in `status` when not.
bool held_in_one_file(MapKind kind, Status& status)
{
    return is_one_file_kind(kind) || refuse_six_files(kind, status);
}

// A file descriptor closed when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Every occurrence of `from` in the status's line replaced by `to`: the
// readers name the file they read, which for bytes in memory is only the
// name under which they were handed over.
void rename_in_message(Status& status, const std::string& from, const char* to)
{
    std::string& text = status.message;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + std::strlen(to)))
        text.replace(at, from.size(), to);
}

}  // namespace

bool is_one_file_kind(MapKind kind)
{
    const Layout layout = kind_traits(kind).layout;
    return layout != Layout::six_files && layout != Layout::gpu_six_files;
}

Result<Panorama> read_file(const std::string& path, MapKind kind, std::optional<Format> format,
                           const ReadOptions& options)
{
    Result<Panorama> result;
    if (!held_in_one_file(kind, result.status)) return result;
    Format chosen = format.value_or(Format::ppm);
    if (!format && !guess_format(path, chosen)) {
        // Neither bytes nor name tell: the reader of the name's format would
        // say the file is missing or not an image; without one, say that.
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            fail(result.status, ErrorCode::io, "No such image:%s!\n", path.c_str());
            return result;
        }
        std::fclose(file);
        fail(result.status, ErrorCode::format, "The file %s is of no image format this build reads\n", path.c_str());
        return result;
    }
    return read_named({path, ""}, true, kind, chosen, options);
}

WriteReport write_file(const Panorama& panorama, const std::string& path, std::optional<Format> format,
                       const WriteOptions& options)
{
    WriteReport report;
    if (!held_in_one_file(panorama.kind, report.status)) return report;
    Format chosen = format.value_or(Format::ppm);
    if (!format && !format_from_name(path, chosen)) {
        fail(report.status, ErrorCode::invalid_argument,
             "The name %s ends in no image format's extension: give the format\n", path.c_str());
        return report;
    }
    return write_named(panorama, {path, ""}, true, chosen, options);
}

Result<Panorama> read_memory(const void* bytes, std::size_t size, MapKind kind, std::optional<Format> format,
                             const ReadOptions& options)
{
    Result<Panorama> result;
    if (!held_in_one_file(kind, result.status)) return result;
    Format chosen = format.value_or(Format::ppm);
    if (!format && !format_from_magic(static_cast<const unsigned char*>(bytes), size, chosen)) {
        fail(result.status, ErrorCode::format, "The bytes in memory are of no image format this build reads\n");
        return result;
    }
    // A file of the process's own, in memory and on no file system, holds
    // the bytes for the readers, which read files by name.
    Descriptor file;
    file.fd = ::memfd_create("omniremap", MFD_CLOEXEC);
    if (file.fd < 0) {
        fail(result.status, ErrorCode::io, "Cannot hold the bytes in memory for reading: %s\n", std::strerror(errno));
        return result;
    }
    const unsigned char* at = static_cast<const unsigned char*>(bytes);
    for (std::size_t left = size; left > 0;) {
        const ssize_t written = ::write(file.fd, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            fail(result.status, errno == ENOMEM || errno == ENOSPC ? ErrorCode::out_of_memory : ErrorCode::io,
                 "Cannot hold the bytes in memory for reading: %s\n", std::strerror(errno));
            return result;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    const std::string name = "/proc/self/fd/" + std::to_string(file.fd);
    result = read_named({name, ""}, true, kind, chosen, options);
    rename_in_message(result.status, name, "(memory)");
    return result;
}

Result<std::vector<unsigned char>> write_memory(const Panorama& panorama, Format format, const WriteOptions& options)
{
    Status refused;
    if (!held_in_one_file(panorama.kind, refused)) return refused;
    // The writer's one output file takes the bytes instead of a file: no
    // name is made on any file system, and lines name it "(memory)".
    std::vector<unsigned char> bytes;
    WriteReport report;
    {
        WriteToMemory into(bytes);
        report = write_named(panorama, {"(memory)", ""}, true, format, options);
    }
    if (!report.status.ok()) return report.status;
    return bytes;
}

}  // namespace omniremap
