// The resampling with a chosen filter, sub-sample count and prefiltering:
// the path convert() takes when the options are not the engine's default.
// It calls the projections through their functions, one sample at a time,
// and reads the source from padded faces (seam_sampler.h), so a lookup near
// a face's edge takes its texels across the seam.
#pragma once

#include <functional>

#include "../panorama.h"
#include "face_sampler.h"

namespace omniremap {

struct ResampleSettings {
    Filter filter = Filter::bilinear;
    int samples = 2;  // N: N x N sub-samples per output pixel
    bool antialias = false;
};

// The settings the options give (the sub-sample count resolved: 1 for
// nearest, 2 otherwise, when the options leave it at 0). False, with the
// reason in `status`, for options outside their ranges.
bool resolve_settings(const ConvertOptions& options, ResampleSettings& settings, Status& status);

// Resamples one source into the output and adds it, weighted, on at most
// `threads` threads; the same bits whatever the count. False when memory
// runs out.
bool filtered_transform_source(const SourceFaces& source, const PanoramaInfo& input,
                               const SourceSetup& source_setup, const PanoramaInfo& output, FaceSet& out,
                               const ResampleSettings& settings, int threads,
                               const std::function<void(double)>* progress = nullptr);

}  // namespace omniremap
