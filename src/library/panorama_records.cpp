/*
 * Checks panoramas and describes them to the code that writes and converts them. Owned panoramas
 * and borrowed views share one shape check and one template for the size record, and differ in how
 * their pixels are checked. The lists and views made here point into the caller's buffers, so
 * those must stay alive and unmoved while in use. The conversions to engine records check nothing
 * themselves, so check_panorama or check_view belongs before them.
 */
#include "panorama_records.h"

#include "../map_kinds.h"
#include "../report.h"
#include "../size_limits.h"

namespace omniremap {

namespace {

// What check_panorama and check_view ask of every face alike.
struct FaceShape {
    int width;
    int height;
    int channels;
};

// Stops at the first fault and leaves its message in the status. Face 0 is the reference for the
// others, and goes through the same loop so that its own size and channels are tested too.
bool check_shapes(const KindTraits& traits, const std::vector<FaceShape>& faces, Status& status)
{
    // Comes before faces[0] is read: for a kind with faces, an empty list is refused here.
    if (static_cast<int>(faces.size()) != traits.faces)
        return fail(status, ErrorCode::invalid_argument, "A panorama of kind %s has %d faces, not %d\n", traits.code,
                    static_cast<int>(faces.size()), traits.faces);
    const FaceShape& first = faces[0];
    // Kinds sized by width and height skip the square test, and their faces are not compared in
    // size.
    const bool square = traits.size != SizeRule::width_height;
    for (size_t f = 0; f < faces.size(); ++f) {
        const FaceShape& face = faces[f];
        if (!image_size_ok(face.width, face.height))
            return fail(status, ErrorCode::invalid_argument, "Face %d is %d x %d pixels, outside the size limits\n",
                        static_cast<int>(f), face.width, face.height);
        if (face.channels != 3 && face.channels != 4)
            return fail(status, ErrorCode::invalid_argument, "Face %d has %d channels; 3 or 4 are needed\n", static_cast<int>(f),
                        face.channels);
        if (square && (face.width != face.height || face.width != first.width))
            return fail(status, ErrorCode::invalid_argument, "Face %d is %d x %d pixels, but the faces must be squares of %d\n",
                        static_cast<int>(f), face.width, face.height, first.width);
        if (face.channels != first.channels)
            return fail(status, ErrorCode::invalid_argument, "Face %d has %d channels, but face 0 has %d\n", static_cast<int>(f),
                        face.channels, first.channels);
    }
    return true;
}

// Face is Image or ImageView. Only the first face is read for size and channels, so the record
// speaks for all of them only once the shapes have been checked.
template <typename Face>
PanoramaInfo info_of_faces(MapKind kind, bool linear, const std::vector<Face>& faces)
{
    PanoramaInfo info;
    const KindTraits& traits = kind_traits(kind);
    info.kind = kind;
    info.format = linear ? Format::pfm : Format::ppm;
    info.linear = linear;
    // Taken from the kind, not from the list, so it is set even when there are no faces.
    info.face_count = traits.faces;
    // The one fact of the kind the image layer passes on to a writer.
    info.equirectangular = traits.projection == Projection::latlong;
    // Without faces the channels and sizes keep the defaults of PanoramaInfo.
    if (faces.empty()) return info;
    const Face& first = faces[0];
    info.channels = first.channels;
    if (traits.size == SizeRule::width_height) {
        info.width = first.width;
        info.height = first.height;
    } else {
        // For square faces, width and height are those of the stored file, worked out from the
        // edge, while face_size keeps the edge itself.
        const Extent extent = file_extent(traits, first.width);
        info.face_size = first.width;
        info.width = static_cast<int>(extent.width);
        info.height = static_cast<int>(extent.height);
    }
    return info;
}

// The floats from a view's first pixel to the end of its last row.
size_t view_floats(const ImageView& face)
{
    const size_t packed = static_cast<size_t>(face.width) * static_cast<size_t>(face.channels);
    const size_t row = face.row_stride != 0 ? static_cast<size_t>(face.row_stride) : packed;
    // The last row counts without its padding: 4 x 3 pixels of 3 channels with rows 16 apart give
    // 2 * 16 + 12 = 44, not 48. The height must be at least 1, or the subtraction wraps.
    return static_cast<size_t>(face.height - 1) * row + packed;
}

}  // namespace

PanoramaInfo info_of(const Panorama& panorama)
{
    return info_of_faces(panorama.kind, panorama.linear, panorama.faces);
}

PanoramaInfo info_of(const PanoramaView& panorama)
{
    return info_of_faces(panorama.kind, panorama.linear, panorama.faces);
}

bool check_panorama(const Panorama& panorama, Status& status)
{
    std::vector<FaceShape> shapes;
    for (const Image& face : panorama.faces) shapes.push_back({face.width, face.height, face.channels});
    if (!check_shapes(kind_traits(panorama.kind), shapes, status)) return false;
    for (size_t f = 0; f < panorama.faces.size(); ++f) {
        const Image& face = panorama.faces[f];
        // Each factor is widened before multiplying, so the product is not formed in int.
        const size_t floats = static_cast<size_t>(face.width) * static_cast<size_t>(face.height) *
                              static_cast<size_t>(face.channels);
        if (face.pixels.size() != floats)
            return fail(status, ErrorCode::invalid_argument, "Face %d holds %zu floats, not the %zu of its picture\n",
                        static_cast<int>(f), face.pixels.size(), floats);
    }
    return true;
}

bool check_view(const PanoramaView& panorama, Status& status)
{
    std::vector<FaceShape> shapes;
    for (const ImageView& face : panorama.faces) shapes.push_back({face.width, face.height, face.channels});
    if (!check_shapes(kind_traits(panorama.kind), shapes, status)) return false;
    for (size_t f = 0; f < panorama.faces.size(); ++f) {
        const ImageView& face = panorama.faces[f];
        if (face.bits != 32 && face.bits != 8 && face.bits != 16)
            return fail(status, ErrorCode::invalid_argument, "Face %d has samples of %d bits: give 8, 16 or 32 (floats)\n",
                        static_cast<int>(f), face.bits);
        // Looks at the pointer that goes with the sample size: pixels for floats, samples for
        // bytes and words. The other one may be null.
        if ((face.bits == 32 ? static_cast<const void*>(face.pixels) : face.samples) == nullptr)
            return fail(status, ErrorCode::invalid_argument, "Face %d has no pixels\n", static_cast<int>(f));
        const std::ptrdiff_t packed = static_cast<std::ptrdiff_t>(face.width) * face.channels;
        // A stride of 0 means packed rows. Strides count samples, not bytes, so 6 pixels of 3
        // channels need at least 18 whatever the bits; a negative stride is refused as well.
        if (face.row_stride != 0 && face.row_stride < packed)
            return fail(status, ErrorCode::invalid_argument, "Face %d has rows %td floats apart, fewer than the %td of a row\n",
                        static_cast<int>(f), face.row_stride, packed);
    }
    return true;
}

// Holds pointers to the faces' pixel buffers, not copies. Faces after the twelfth are left out.
FaceList face_list(const Panorama& panorama)
{
    FaceList list;
    for (const Image& face : panorama.faces) {
        if (list.count == 12) break;
        list.faces[list.count++] = &face.pixels;
    }
    return list;
}

// Expects views that passed check_view: any sample size other than 32 or 8 bits is taken as 16-bit
// words.
SourceFaces source_faces(const PanoramaView& panorama)
{
    SourceFaces faces;
    for (const ImageView& face : panorama.faces) {
        if (faces.count == 12) break;
        // Set up for floats first; the branch below swaps in the integer samples. The length
        // counts samples, so it holds for all three sizes.
        FaceSpan span{face.pixels, view_floats(face), face.row_stride};
        if (face.bits != 32) {
            span.data = nullptr;
            span.texel = face.bits == 8 ? Texel::u8 : Texel::u16;
            span.samples = face.samples;
        }
        faces.faces[faces.count++] = span;
    }
    return faces;
}

// The cast decides how far a step goes: 10 samples are 10 bytes at 8 bits, 20 at 16 bits and 40
// for floats. Width, height and stride stay as they were, so a caller after a smaller cell sets
// them itself.
ImageView moved_by(const ImageView& view, std::ptrdiff_t samples)
{
    ImageView moved = view;
    if (view.bits == 8) moved.samples = static_cast<const std::uint8_t*>(view.samples) + samples;
    else if (view.bits == 16) moved.samples = static_cast<const std::uint16_t*>(view.samples) + samples;
    else moved.pixels = view.pixels + samples;
    return moved;
}

// Borrows the image's buffer, with the stride of 0 that stands for packed rows.
ImageView view_of(const Image& image)
{
    return {image.width, image.height, image.channels, image.pixels.data(), 0};
}

PanoramaView view_of(const Panorama& panorama)
{
    PanoramaView view;
    view.kind = panorama.kind;
    view.linear = panorama.linear;
    for (const Image& face : panorama.faces) view.faces.push_back(view_of(face));
    return view;
}

// Leaves format, linear and equirectangular at their defaults, unlike info_of. For a square kind
// width and height are ignored, and for any other kind edge does not reach the result.
PanoramaInfo sized_info(MapKind kind, int channels, int edge, int width, int height)
{
    const KindTraits& traits = kind_traits(kind);
    PanoramaInfo out;
    out.kind = kind;
    out.face_count = traits.faces;
    out.channels = channels;
    const bool square = traits.size != SizeRule::width_height;
    out.face_size = square ? edge : 0;
    const Extent extent = file_extent(traits, edge);
    out.width = square ? static_cast<int>(extent.width) : width;
    out.height = square ? static_cast<int>(extent.height) : height;
    return out;
}

}  // namespace omniremap
