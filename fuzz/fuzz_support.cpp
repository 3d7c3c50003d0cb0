#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imageio/plane.h"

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

namespace {

PanoramaInfo single_image_info(int format, const ImageProbe& probe)
{
    PanoramaInfo info;
    info.face_count = 1;
    info.kind = map_p;
    info.format = format;
    info.width = probe.width;
    info.height = probe.height;
    info.channels = probe.channels;
    return info;
}

}  // namespace

void image_round_trip(const uint8_t* data, size_t size, int format)
{
    clear_scratch();
    const std::string ext = format_extension(format);
    const std::string path = write_scratch("in" + ext, data, size);
    const ImageProbe probe = probe_image(path.c_str(), format);
    if (probe.status != ProbeStatus::ok) return;
    if (probe.width < 1 || probe.height < 1 || (probe.channels != 3 && probe.channels != 4))
        std::abort();  // an accepted probe always describes a plane
    const int64_t floats = int64_t(probe.width) * probe.height * probe.channels;
    if (floats > kMaxFuzzFloats) return;

    const PanoramaInfo info = single_image_info(format, probe);
    Plane plane(static_cast<size_t>(floats), -7.0f);
    if (!read_plane(plane, path.c_str(), info)) {
        for (float v : plane)
            if (v != 0.0f) std::abort();  // a failed read leaves no partial picture
        return;
    }
    if (format != format_pfm)
        for (float v : plane)
            if (!(v >= 0.0f && v <= 1.0f)) std::abort();  // bytes scale into [0, 1]

    // Written in the same format from a source of the same format (so no
    // gamma step), the picture must read back exactly.
    PanoramaInfo output = info;
    Plane copy = plane;
    const std::string out_path = scratch_dir() + "/out" + ext;
    if (!write_plane(copy, info, output, out_path.c_str())) std::abort();
    // A TGA file of fewer than 26 bytes is refused on reading, and the
    // writer adds no footer, so a picture of under 8 bytes of pixels (a 1 x 2
    // picture, say) is written but cannot be read back.
    if (format == format_tga && 18 + floats < 26) return;
    const ImageProbe again = probe_image(out_path.c_str(), format);
    if (again.status != ProbeStatus::ok || again.width != probe.width ||
        again.height != probe.height || again.channels != probe.channels)
        std::abort();
    Plane back(plane.size(), -7.0f);
    if (!read_plane(back, out_path.c_str(), info)) std::abort();
    if (std::memcmp(back.data(), plane.data(), plane.size() * sizeof(float)) != 0) std::abort();
}

}  // namespace fuzz_support
