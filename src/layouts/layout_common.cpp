#include "layout_common.h"

#include "../report.h"

namespace omniremap {

bool compose_name(std::string& out, const char* base, const std::string& tail, Status& status)
{
    out = std::string(base) + tail;
    if (out.size() >= kNameBufferSize)
        return fail(status, "File name too long (at most %d characters): %s\n",
                    static_cast<int>(kNameBufferSize - 1), out.c_str());
    return true;
}

bool probe_or_report(const char* path, Format format, ImageProbe& probe, Status& status)
{
    {
        ReportScope scope(status);
        probe = probe_image(path, format);
    }
    if (probe.status == ProbeStatus::missing) return fail(status, "No such image:%s!\n", path);
    if (probe.status != ProbeStatus::ok) status.failed = true;
    return probe.status == ProbeStatus::ok;
}

}  // namespace omniremap
