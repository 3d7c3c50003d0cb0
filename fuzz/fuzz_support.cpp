#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz_support {

namespace {

std::string g_dir;

void remove_scratch()
{
    if (g_dir.empty()) return;
    clear_scratch();
    rmdir(g_dir.c_str());
}

}  // namespace

const std::string& scratch_dir()
{
    if (g_dir.empty()) {
        char pattern[] = "/tmp/omniremap-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            std::abort();
        }
        g_dir = pattern;
        std::atexit(remove_scratch);
    }
    return g_dir;
}

std::string write_scratch(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = scratch_dir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();  // a harness that cannot write its input tests nothing
    }
    return path;
}

void clear_scratch()
{
    DIR* dir = opendir(scratch_dir().c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) unlink((g_dir + "/" + name).c_str());
}

void silence_stdout()
{
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        close(null);
    }
}

std::vector<std::string> split(const uint8_t* data, size_t size, const std::string& separator)
{
    const std::string all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t at = all.find(separator, start);
        if (at == std::string::npos) break;
        pieces.push_back(all.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.push_back(all.substr(start));
    return pieces;
}

}  // namespace fuzz_support
