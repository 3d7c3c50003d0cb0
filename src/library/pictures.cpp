// The one-picture layouts in memory: faces placed in their cells and cut
// out of them, by the same row functions the file side streams through.
#include <utility>

#include "omniremap/raw_frames.h"

#include "../layouts/cell_grid.h"
#include "../map_kinds.h"
#include "../report.h"
#include "../size_limits.h"
#include "panorama_records.h"

namespace omniremap {

// Builds a new float picture and leaves the panorama untouched. The kind is tested first, then the
// faces, so that the edge and channels of face 0 hold for every face below.
Result<Image> assemble_picture(const Panorama& panorama)
{
    Result<Image> result;
    const KindTraits& traits = kind_traits(panorama.kind);
    if (cell_grid(panorama.kind) == nullptr) {
        fail(result.status, ErrorCode::invalid_argument, "A panorama of kind %s is not stored as one picture of cells\n", traits.code);
        return result;
    }
    if (!check_panorama(panorama, result.status)) return result;
    const int n = panorama.faces[0].width;
    const int ch = panorama.faces[0].channels;
    Image& picture = result.value;
    // The grid is counted in cells: 4 columns by 3 rows of 256-pixel faces make a picture of 1024
    // x 768.
    picture.width = traits.grid_columns * n;
    picture.height = traits.grid_rows * n;
    picture.channels = ch;
    // Any cell the row function does not write keeps these zeros.
    picture.pixels.assign(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) *
                              static_cast<size_t>(ch),
                          0.0f);
    // Slots past the kind's face count stay null.
    const float* faces[12] = {};
    for (size_t f = 0; f < panorama.faces.size() && f < 12; ++f) faces[f] = panorama.faces[f].pixels.data();
    const size_t row_floats = static_cast<size_t>(picture.width) * static_cast<size_t>(ch);
    // Works by picture row, not by face: y runs over the whole grid, and faces_to_grid_row gets
    // every face pointer to fill one row across the columns.
    for (int y = 0; y < picture.height; ++y) {
        faces_to_grid_row(panorama.kind, y, faces, n, ch, picture.pixels.data() + static_cast<size_t>(y) * row_floats);
    }
    return result;
}

// The face size of a picture of cells of `kind`, or 0 with the line that
// says why it is not one: the checks cut_picture and cell_views share.
int cells_face_size(MapKind kind, int width, int height, int channels, Status& status)
{
    const KindTraits& traits = kind_traits(kind);
    if (cell_grid(kind) == nullptr) {
        fail(status, ErrorCode::invalid_argument, "A panorama of kind %s is not stored as one picture of cells\n", traits.code);
        return 0;
    }
    // Gives 0 when width and height do not fit the grid with one common cell size, which the
    // message below reports as N.
    const int n = cell_face_size(width, height, traits.grid_columns, traits.grid_rows);
    if (n == 0 || !image_size_ok(width, height)) {
        fail(status, ErrorCode::invalid_argument, "The picture is %d x %d pixels, not %dN x %dN\n", width, height, traits.grid_columns,
             traits.grid_rows);
        return 0;
    }
    if (channels != 3 && channels != 4) {
        fail(status, ErrorCode::invalid_argument, "The picture's pixels do not match its size and %d channels\n", channels);
        return 0;
    }
    return n;
}


// Copies no pixels: each face is a window into the picture, which must outlive the result. Use
// cut_picture for faces that own their pixels.
Result<PanoramaView> cell_views(MapKind kind, const ImageView& picture, bool linear)
{
    Result<PanoramaView> result;
    const int n = cells_face_size(kind, picture.width, picture.height, picture.channels, result.status);
    if (n == 0) return result;
    const std::ptrdiff_t packed = static_cast<std::ptrdiff_t>(picture.width) * picture.channels;
    // The pointer that matches the sample size is the one tested for null.
    const void* first = picture.bits == 32 ? static_cast<const void*>(picture.pixels) : picture.samples;
    if (first == nullptr || (picture.bits != 32 && picture.bits != 8 && picture.bits != 16) ||
        (picture.row_stride != 0 && picture.row_stride < packed)) {
        fail(result.status, ErrorCode::invalid_argument, "The picture's pixels do not match its size and %d channels\n", picture.channels);
        return result;
    }
    // Counts samples of the picture's own size, bytes and words included, despite the name.
    const std::ptrdiff_t row_floats = picture.row_stride != 0 ? picture.row_stride : packed;
    PanoramaView& panorama = result.value;
    panorama.kind = kind;
    panorama.linear = linear;
    const int count = kind_traits(kind).faces;
    for (int f = 0; f < count; ++f) {
        const GridCell cell = cell_of_face(kind, f);
        const int column = cell.column, row = cell.row;
        // Skips the rows of the cells above, then the pixels of the cells to the left. With n =
        // 100, 3 channels, packed rows of 400 pixels, row 1 and column 2, that is 1 * 100 * 1200 +
        // 2 * 100 * 3 = 120600 samples.
        ImageView face = moved_by(picture, static_cast<std::ptrdiff_t>(row) * n * row_floats +
                                               static_cast<std::ptrdiff_t>(column) * n * picture.channels);
        face.width = n;
        face.height = n;
        // Rows of a face lie a whole picture row apart, so stepping down passes over the
        // neighbouring cells. A packed stride would read into them.
        face.row_stride = row_floats;
        panorama.faces.push_back(face);
    }
    return result;
}

// For a kind of cells the given size is that of the whole picture and the shape gets the face
// edge, or 0 x 0 with a failed status. For other kinds the size is passed on unchecked.
Result<FrameShape> raw_frame_shape(MapKind kind, int width, int height, PixelFormat format)
{
    Result<FrameShape> result;
    FrameShape& shape = result.value;
    shape.kind = kind;
    shape.channels = channels_of(format);
    if (cell_grid(kind) == nullptr) {
        shape.width = width;
        shape.height = height;
        return result;
    }
    const int n = cells_face_size(kind, width, height, shape.channels, result.status);
    shape.width = n;
    shape.height = n;
    return result;
}

// The inverse of assemble_picture: splits a packed float picture into faces with buffers of their
// own.
Result<Panorama> cut_picture(MapKind kind, const Image& picture, bool linear)
{
    Result<Panorama> result;
    const KindTraits& traits = kind_traits(kind);
    const int n = cells_face_size(kind, picture.width, picture.height, picture.channels, result.status);
    if (n == 0) return result;
    const int ch = picture.channels;
    const size_t row_floats = static_cast<size_t>(picture.width) * static_cast<size_t>(ch);
    // The row loop below reads every row in full, so a shorter buffer would be read past its end.
    if (picture.pixels.size() != row_floats * static_cast<size_t>(picture.height)) {
        fail(result.status, ErrorCode::invalid_argument, "The picture's pixels do not match its size and %d channels\n", ch);
        return result;
    }
    Panorama& panorama = result.value;
    panorama.kind = kind;
    panorama.linear = linear;
    panorama.faces.resize(static_cast<size_t>(traits.faces));
    // Filled once the face list has its final length and each buffer is allocated; resizing either
    // afterwards would leave these pointers dangling.
    float* faces[12] = {};
    for (size_t f = 0; f < panorama.faces.size(); ++f) {
        Image& face = panorama.faces[f];
        face.width = n;
        face.height = n;
        face.channels = ch;
        face.pixels.assign(static_cast<size_t>(n) * static_cast<size_t>(n) * static_cast<size_t>(ch), 0.0f);
        faces[f] = face.pixels.data();
    }
    // Each picture row is dealt out to the faces whose cells it crosses.
    for (int y = 0; y < picture.height; ++y) {
        grid_row_to_faces(kind, y, picture.pixels.data() + static_cast<size_t>(y) * row_floats, n, ch, faces);
    }
    return result;
}

}  // namespace omniremap
