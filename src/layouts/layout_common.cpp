#include "layout_common.h"

#include <cstdio>

bool compose_name(std::string& out, const char* base, const std::string& tail)
{
    out = std::string(base) + tail;
    if (out.size() >= kNameBufferSize) {
        std::printf("File name too long (at most %d characters): %s\n",
                    static_cast<int>(kNameBufferSize - 1), out.c_str());
        return false;
    }
    return true;
}

bool probe_or_report(const char* path, int format, ImageProbe& probe)
{
    probe = probe_image(path, format);
    if (probe.status == ProbeStatus::missing) std::printf("No such image:%s!\n", path);
    return probe.status == ProbeStatus::ok;
}
