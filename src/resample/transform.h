#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "../panorama.h"
#include "face_sampler.h"

namespace omniremap {

// Resamples one source into the output and adds it, weighted: for every
// output pixel four sub-pixel positions go through the output kind's forward
// projection, the source's rotation, the azimuth correction between the two
// groups of kinds and the source lookup; the mean of the four colours times
// the weight is added to the pixel. `input` describes this source.
//
// The rows of the output faces are shared out over the processors the
// process may run on (usable_cpu_count). Each pixel is still computed by one
// thread, in the same order of operations, so the result is the same bits
// whatever the number of threads.
bool transform_source(const SourceFaces& source, const PanoramaInfo& input, const SourceSetup& source_setup,
                      const PanoramaInfo& output, FaceSet& out);

// The same on at most `threads` threads (fewer than 1 counts as 1), for tests
// and measurements that need a fixed count.
// `progress`, when given, hears the fraction of output rows done now and
// then, on the calling thread.
bool transform_source_threads(const SourceFaces& source, const PanoramaInfo& input,
                              const SourceSetup& source_setup, const PanoramaInfo& output, FaceSet& out,
                              int threads, const std::function<void(double)>* progress = nullptr);

// The number of threads transform_source uses for an output: one per
// processor the process may run on, but no more than the output's pixels
// are worth.
int default_thread_count(const PanoramaInfo& output);

// The plain loop on one thread, every projection called through its map
// kind for every sample. The fast engine must give exactly its bits; the
// tests hold the two against each other, and the engine hands it the rare
// cases it does not specialise (a kind code outside the table).
bool transform_source_reference(const SourceFaces& source, const PanoramaInfo& input,
                                const SourceSetup& source_setup, const PanoramaInfo& output, FaceSet& out);

// The same on the faces of a FaceSet.
inline bool transform_source(const FaceSet& source, const PanoramaInfo& input, const SourceSetup& setup,
                             const PanoramaInfo& output, FaceSet& out)
{
    return transform_source(face_list(source), input, setup, output, out);
}
inline bool transform_source_threads(const FaceSet& source, const PanoramaInfo& input,
                                     const SourceSetup& setup, const PanoramaInfo& output, FaceSet& out,
                                     int threads)
{
    return transform_source_threads(face_list(source), input, setup, output, out, threads);
}
inline bool transform_source_reference(const FaceSet& source, const PanoramaInfo& input,
                                       const SourceSetup& setup, const PanoramaInfo& output, FaceSet& out)
{
    return transform_source_reference(face_list(source), input, setup, output, out);
}

// Where every sub-sample of an output looks its source up, as the engine
// works it out: what a plan of frames keeps so that each frame costs only
// the gather (gather_texels). Sub-sample k of pixel (q, r) of output face f,
// in the frame the forward projection fills, is entry
// ((f rows + r) columns + q) 4 + k of each array: `code` the source face
// with kXIn and kYIn (kNotCovered: the sample is zero; kSkipped: no sample), `texel` the
// start texel x0 + (y0 << 16), `fx` and `fy` the fractions.
struct SampleRecord {
    static constexpr uint8_t kXIn = 0x10;
    static constexpr uint8_t kYIn = 0x20;
    static constexpr uint8_t kFaceMask = 0x0f;
    static constexpr uint8_t kNotCovered = 0xff;
    static constexpr uint8_t kSkipped = 0xfe;  // a pixel part that shows nothing: adds no sample
    uint8_t* code = nullptr;
    uint32_t* texel = nullptr;
    double* fx = nullptr;
    double* fy = nullptr;
};

// The bytes a SampleRecord takes per sub-sample.
constexpr size_t kSampleRecordBytes = sizeof(uint8_t) + sizeof(uint32_t) + 2 * sizeof(double);

enum class RecordState { done, not_specialised, out_of_memory };

// Fills `record` (its arrays sized for output's faces, rows and columns
// times 4) with the lookups transform_source_threads would make for a
// source of `input`'s shape, on up to `threads` threads. not_specialised
// when the engine would hand this pair of kinds to the plain loop: the
// caller must then run the engine on every frame.
RecordState record_source_lookups(const PanoramaInfo& input, const SourceSetup& source_setup,
                                  const PanoramaInfo& output, const SampleRecord& record, int threads);

// The rotation R = Rx(xrot) . Ry(yrot) . Rz(zrot), rows first.
struct Rotation {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};
Rotation make_rotation(double xrot, double yrot, double zrot);

// The one matrix a source is looked up through: make_rotation of its /x /y
// /z turn, exactly, when it has no camera angles and no flop. The camera
// angles act on the output's direction first (R K d: they look at the
// source as /x /y /z have turned it), in the view frame whatever the output
// kind; the flop negates the component along the source picture's left-right
// axis last, so the picture is mirrored before it is turned.
Rotation source_rotation(const SourceSetup& setup, MapKind output_kind);

// True when exactly one of the two kinds lies in the group of "h", "rd" and
// "p": the azimuth is then mirrored (pi/2 - phi) before the lookup.
bool azimuth_mirrored(MapKind input_kind, MapKind output_kind);

// The first float of a source face of width x height pixels of `channels`
// floats, and its row step in `row`; null when the span is missing, its
// rows overlap or it holds fewer floats than the face needs.
const float* span_face(const FaceSpan& span, int width, int height, int channels, ptrdiff_t& row);
// The same for a face of any texel type: its first sample, the row step in
// samples.
const void* span_samples(const FaceSpan& span, int width, int height, int channels, ptrdiff_t& row);

// The views the sampler walks on each face of a source, as the faces are
// stored (the kind's stored turns against the frame of its projection's
// inverse); false when a face the lookup can reach is missing or short, or
// when the faces are not all of one texel type.
bool list_source_views(const SourceFaces& source, const PanoramaInfo& input, FaceView* views, int& count);

// Where each output face's pixel (q, r) of the forward projection's frame
// lies in the stored face; false when a plane is too small.
bool list_output_views(FaceSet& out, const PanoramaInfo& output, int face_count, float** origin,
                       ptrdiff_t* di, ptrdiff_t* dj);

}  // namespace omniremap
