/*
 * Settles the format of a source whose name does not tell it, and adds a reason on standard error
 * after a read or write has failed. Both format lookups try the name's extension first and then
 * share one search of the disk, which counts only when exactly one file turns up. The read
 * explanation works from the text of the library's message, so its search strings must match that
 * wording exactly. The write explanation starts from the error number its caller saved and tests
 * the directory itself only when that number says nothing useful.
 */
#include "source_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "omniremap/files.h"
#include "omniremap/format_guess.h"

namespace omniremap {

namespace {

bool exists(const std::string& path)
{
    struct stat info {};
    // Anything that is not a directory counts, and a path that stat fails on for whatever reason
    // counts as absent.
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string upper_code(Format format)
{
    std::string name = code_of(format);
    for (char& ch : name)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return name;
}

// "out/pano" gives "out" and "/pano" gives "/". A bare "pano" gives ".", never an empty string,
// because the result is joined to a file name and handed to statvfs.
std::string directory_of(const std::string& base)
{
    const size_t slash = base.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : base.substr(0, slash);
}

}  // namespace

namespace {

// The files of every format found under a source's name, and the format of
// the last (what one file found stands for).
std::vector<std::string> files_under(const std::string& name, MapKind kind, Format& chosen)
{
    std::vector<std::string> found;
    for (Format format : all_formats()) {
        const FileNaming naming = naming_for_read(name, kind, format);
        const std::vector<std::string> names = named_files(naming, kind, format);
        // Only the first file of a format's set is looked for, so a set of several files adds one
        // entry and a missing later one goes unnoticed here.
        if (names.empty() || !exists(names[0])) continue;
        found.push_back(names[0]);
        // The bytes tell a file's format better than its name can.
        Format shown = format;
        // Bytes that match no format leave the one the extension stands for.
        chosen = format_from_file(names[0], shown) ? shown : format;
    }
    return found;
}

}  // namespace

bool guess_source_format(const std::string& name, MapKind kind, Format& format)
{
    if (format_from_name(name, format)) return true;
    Format chosen = Format::ppm;
    if (files_under(name, kind, chosen).size() != 1) return false;
    format = chosen;
    return true;
}

bool find_source_format(SourceArgument& source, MapKind kind)
{
    if (format_from_name(source.name, source.format)) return true;
    Format chosen = Format::ppm;
    const std::vector<std::string> found = files_under(source.name, kind, chosen);
    if (found.size() == 1) {
        source.format = chosen;
        return true;
    }
    if (found.empty()) {
        std::fprintf(stderr,
                     "omniremap: /i %s names no file: none is found under it with a format's extension "
                     "(give /it, or the name with its extension)\n",
                     source.name.c_str());
        return false;
    }
    std::string list;
    // Three files read "a, b and c", two read "a and b".
    for (size_t i = 0; i < found.size(); ++i) list += (i == 0 ? "" : i + 1 == found.size() ? " and " : ", ") + found[i];
    std::fprintf(stderr, "omniremap: /i %s names %s: give /it, or the name with its extension\n", source.name.c_str(),
                 list.c_str());
    return false;
}

void explain_read_failure(const std::string& message, Format format)
{
    // A file cut short within its pixel data: where it ends.
    const std::string cut_head = "Image ";
    const std::string cut_tail = " ends before its pixel data does\n";
    const size_t cut = message.find(cut_tail);
    if (cut != std::string::npos) {
        // Searched backwards from the tail, so the nearest "Image " before it starts the path: in
        // "Image a.pfm ends before..." the tail is at 11 and the head at 0, which leaves the 5
        // characters "a.pfm".
        const size_t begin = message.rfind(cut_head, cut);
        if (begin == std::string::npos) return;
        const std::string path = message.substr(begin + cut_head.size(), cut - begin - cut_head.size());
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0)
            std::fprintf(stderr, "omniremap: %s is cut short: it ends at byte %lld\n", path.c_str(),
                         static_cast<long long>(info.st_size));
        return;
    }
    const std::string head = "No such image:";
    const size_t at = message.find(head);
    if (at == std::string::npos) return;
    const size_t begin = at + head.size();
    const size_t end = message.find("!\n", begin);
    if (end == std::string::npos) return;
    const std::string path = message.substr(begin, end - begin);
    // For a file that is absent the library's message already says enough.
    if (!exists(path)) return;
    const std::string why = why_not_readable(path, format);
    if (why.empty()) return;
    std::fprintf(stderr, "omniremap: %s is not a %s file that can be read: %s\n", path.c_str(),
                 upper_code(format).c_str(), why.c_str());
}

void explain_write_failure(const std::string& base, int error)
{
    // The write's own error, when the library left one that says something.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EACCES:
    case EPERM:
    case EROFS:
    case EFBIG:
    case EIO:
        std::fprintf(stderr, "omniremap: writing under %s failed: %s\n", base.c_str(), std::strerror(error));
        return;
    default: break;
    }
    // Otherwise what the directory does to a new file of its own.
    const std::string dir = directory_of(base);
    const std::string probe = dir + "/.omniremap-probe-" + std::to_string(::getpid());
    // O_EXCL refuses a name already taken, so the unlink below removes only a file created here.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "omniremap: writing under %s failed: %s\n", base.c_str(), std::strerror(errno));
        return;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    // An empty file can be created where no data fits, so the free space is tested too: with
    // 4096-byte fragments, 255 or fewer available count as full.
    struct statvfs fs {};
    if (::statvfs(dir.c_str(), &fs) == 0 && fs.f_bavail * fs.f_frsize < 1024 * 1024)
        std::fprintf(stderr, "omniremap: writing under %s failed: %s\n", base.c_str(), std::strerror(ENOSPC));
}

}  // namespace omniremap
