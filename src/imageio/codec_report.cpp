/*
 * Turns each reason a codec has for refusing a file, or failing to write one, into one formatted
 * line with a matching error code. Each refuse_ function hands back what fail() returns, so a
 * codec can set the message and leave with a single return statement. The functions share no state
 * beyond the Status passed in. The two helpers at the end tidy a library's message for such a line
 * and learn a file's size for checks against its header.
 */
#include "codec_report.h"

#include <sys/stat.h>

#include "../report.h"
#include "../size_limits.h"

namespace omniremap {

bool refuse_cannot_read(Status& status, const char* path)
{
    return fail(status, ErrorCode::io, "Error reading file %s\n", path);
}

bool refuse_not_format(Status& status, const char* format_name, const char* path)
{
    return fail(status, ErrorCode::format, "Not a %s file: %s\n", format_name, path);
}

bool refuse_size(Status& status, const char* path, long long width, long long height)
{
    // The sides arrive as long long, so a header value too big for int is printed as the file gave
    // it. The casts make the limits match %d and %lld.
    return fail(status, ErrorCode::unsupported,
                "Unsupported image size %lldx%lld in %s (each side 1 to %d, at most %lld pixels)\n",
                width, height, path, static_cast<int>(kMaxImageSide),
                static_cast<long long>(kMaxImagePixels));
}

bool refuse_truncated(Status& status, const char* path)
{
    return fail(status, ErrorCode::format, "Image %s ends before its pixel data does\n", path);
}

bool refuse_memory(Status& status, const char* path)
{
    return fail(status, ErrorCode::out_of_memory, "Not enough memory for image %s\n", path);
}

bool refuse_bad_header(Status& status, const char* format_name, const char* path, const char* why)
{
    return fail(status, ErrorCode::format, "Bad %s header in %s: %s\n", format_name, path, why);
}

bool refuse_corrupt(Status& status, const char* format_name, const char* path, const char* why)
{
    return fail(status, ErrorCode::format, "Corrupt %s file %s: %s\n", format_name, path, why);
}

bool refuse_unsupported(Status& status, const char* format_name, const char* path,
                        const char* why)
{
    return fail(status, ErrorCode::unsupported, "Unsupported %s file %s: %s\n", format_name, path, why);
}

bool refuse_changed(Status& status, const char* path, const ImageHeader& found,
                    const ImageHeader& expected)
{
    // The sizes go in as found first, expected second; swapping the two arguments would still
    // compile but reverse the message.
    return fail(status, ErrorCode::format, "Image %s is %dx%d with %d channels, but %dx%d with %d channels was expected\n",
                path, found.width, found.height, found.channels, expected.width, expected.height,
                expected.channels);
}

bool refuse_write(Status& status, const char* path, const char* why)
{
    // A null and an empty reason are treated alike, so the line never ends in a bare colon.
    if (why != nullptr && *why != '\0') return fail(status, ErrorCode::io, "Error writing file %s: %s\n", path, why);
    return fail(status, ErrorCode::io, "Error writing file %s\n", path);
}

// Works on a copy: " bad\nheader\t" first becomes " bad header ", then the part from index 1 to 10
// is kept, "bad header". Blanks inside the text are not merged, so "\r\n" between words leaves two
// spaces. `fallback` must not be null, since it may become the returned string.
std::string one_line(const char* text, const char* fallback)
{
    std::string line = text != nullptr ? text : "";
    for (char& c : line)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return fallback;
    const size_t last = line.find_last_not_of(' ');
    return line.substr(first, last - first + 1);
}

// Asks the descriptor rather than seeking, which is why the read position does not move. Bytes
// still waiting in the stream's write buffer are not counted.
int64_t file_bytes(std::FILE* file)
{
    struct stat info {};
    if (file == nullptr || fstat(fileno(file), &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

}  // namespace omniremap
