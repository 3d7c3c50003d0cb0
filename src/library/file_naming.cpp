/*
 * Turns the name a caller gives into the paths of a panorama's files, as a base plus an optional
 * extension that replaces the default one. Reading looks on disk for the spelling that exists,
 * judging each candidate by its first file; writing decides from the name alone. Both hand back a
 * naming that named_files expands into paths.
 */
#include "file_naming.h"

#include <sys/stat.h>

#include <string_view>

#include "omniremap/format_guess.h"

namespace omniremap {

namespace {

// Follows symbolic links, so a link to a directory does not count as a file.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Changes ASCII letters only, whatever the locale.
std::string upper(std::string text)
{
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return text;
}

// The name without an extension of `format` it ends with, and that
// extension as typed; false when it ends in none of them.
bool split_extension(const std::string& name, Format format, FileNaming& naming)
{
    // format_from_name overwrites this, so an extension of another format is caught by the
    // comparison.
    Format named = format;
    const size_t length = format_extension_length(name);
    if (length == 0 || !format_from_name(name, named) || named != format) return false;
    naming.base = name.substr(0, name.size() - length);
    naming.extension = name.substr(name.size() - length);
    return true;
}

bool first_file_exists(const FileNaming& naming, MapKind kind, Format format)
{
    const std::vector<std::string> names = named_files(naming, kind, format);
    return !names.empty() && exists(names[0]);
}

}  // namespace

std::vector<std::string> named_files(const FileNaming& naming, MapKind kind, Format format)
{
    std::vector<std::string> names = file_names(naming.base, kind, format);
    if (naming.extension.empty()) return names;
    // The default ending is a dot and the code: a three-letter code makes 4 characters to cut, and
    // naming.extension brings its own dot.
    const size_t own = std::string_view(code_of(format)).size() + 1;
    for (std::string& name : names) name = name.substr(0, name.size() - own) + naming.extension;
    return names;
}

// Tries the name with the default ending, then with its typed extension, then each known extension
// as listed and in capitals. When nothing exists the default naming comes back.
FileNaming naming_for_read(const std::string& name, MapKind kind, Format format)
{
    const FileNaming as_always{name, {}};
    if (first_file_exists(as_always, kind, format)) return as_always;
    std::vector<std::string> bases = {name};
    FileNaming typed;
    if (split_extension(name, format, typed)) {
        if (first_file_exists(typed, kind, format)) return typed;
        // The stripped base goes first, so it wins over the full name taken as a base.
        bases.insert(bases.begin(), typed.base);
    }
    for (const std::string& base : bases)
        for (const std::string& extension : extensions_of(format))
            for (const std::string& spelling : {extension, upper(extension)}) {
                const FileNaming naming{base, spelling};
                if (first_file_exists(naming, kind, format)) return naming;
            }
    return as_always;
}

FileNaming naming_for_write(const std::string& name, Format format)
{
    FileNaming typed;
    if (split_extension(name, format, typed)) return typed;
    return {name, {}};
}

}  // namespace omniremap
