#include "layout_common.h"

#include <unistd.h>

#include "../panorama.h"
#include "../report.h"

namespace omniremap {

bool compose_name(std::string& out, const char* base, const std::string& tail, Status& status)
{
    out = std::string(base) + tail;
    if (out.size() >= kNameBufferSize)
        return fail(status, ErrorCode::invalid_argument, "File name too long (at most %d characters): %s\n",
                    static_cast<int>(kNameBufferSize - 1), out.c_str());
    return true;
}

std::string file_tail(const PanoramaInfo& info, const char* suffix)
{
    return info.exact_name ? std::string() : std::string(suffix) + file_extension(info);
}

bool probe_or_report(const char* path, Format format, ImageProbe& probe, Status& status)
{
    {
        ReportScope scope(status);
        probe = probe_image(path, format);
    }
    // The line is the same for a file that is not there and one whose first
    // bytes are not the format's; the cause tells them apart.
    if (probe.status == ProbeStatus::missing)
        return fail(status, ::access(path, R_OK) == 0 ? ErrorCode::format : ErrorCode::io, "No such image:%s!\n",
                    path);
    if (probe.status != ProbeStatus::ok) status.failed = true;
    return probe.status == ProbeStatus::ok;
}

}  // namespace omniremap
