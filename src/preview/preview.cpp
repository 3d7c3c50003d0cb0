// The preview page of an ordinary output: the output itself converted to
// six cube faces.
#include <algorithm>

#include "../report.h"
#include "../tiles/face_size.h"
#include "omniremap/tiles.h"
#include "preview_page.h"

namespace omniremap {

Status write_preview(const Panorama& panorama, const std::string& path, const ConvertOptions& options)
{
    Source source{view_of(panorama)};
    Target target;
    target.kind = MapKind::cg;
    target.face_size = std::max(8, std::min(kPreviewFace, resolution_face_size(source)));
    target.keep_alpha = false;
    ConvertOptions quiet = options;
    quiet.progress = nullptr;
    Result<Panorama> cube = convert({source}, target, quiet);
    if (!cube.ok()) return cube.status;
    return write_preview_file(path, cube.value.faces, cube.value.linear, "null");
}

}  // namespace omniremap
