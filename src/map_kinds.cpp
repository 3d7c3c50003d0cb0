#include "map_kinds.h"

#include <string>

#include "size_limits.h"

namespace omniremap {

namespace {

// Six face files: faces 0 to 3 and 5 as the projection speaks; the +y file
// ("yp") is stored a half turn from it.
constexpr int kSixFileTurns[6] = {0, 0, 0, 0, 2, 0};
// The vertical cross, the cube unfolded around face 3 and seen from inside:
// the +z face (bottom cell) and the -y face (below the centre) are upside
// down, so the picture runs on across every edge of neighbouring cells.
constexpr int kCrossTurns[6] = {0, 2, 0, 0, 0, 2};

// The graphics APIs' cube map, in the axes of the cube family: its +Z (the
// middle of a longitude-latitude source) is the cube family's -z, its +X
// the cube family's -x, +Y the same; a half turn about the up axis. Five
// faces are then the cube family's faces as its forward projection fills
// them; -Y comes out a half turn from it. The faces are listed px, nx, py,
// ny, pz, nz: projection face 0 (+x) is nx, 1 (+z) nz, 2 (-x) px, 3 (-z)
// pz, 4 py and 5 ny.
constexpr int kGpuFaceOrder[6] = {1, 5, 0, 4, 2, 3};
constexpr int kGpuTurns[6] = {0, 0, 0, 0, 0, 2};
// The equi-angular cubemap's 3 x 2 picture: nx, pz, px upright along the
// top (the horizon runs on across them); ny, nz, py along the bottom, nz
// turned a quarter turn clockwise and ny and py a quarter turn
// anticlockwise from their GPU faces, so the bottom row runs on from the
// bottom through the back to the top.
constexpr int kEacTurns[6] = {0, 1, 0, 0, 3, 1};

// The pictures of cells (cell_table.h; drawn in layouts/cell_grid.h).
// Face f of the cross at kCross[f].
constexpr GridCell kCross[6] = {{0, 1, 0}, {1, 3, 1}, {2, 1, 2}, {1, 1, 3}, {1, 0, 4}, {1, 2, 5}};
// Cell i (column i % 3, row i / 3) of the twelve-face pictures.
constexpr GridCell kHealpix[12] = {
    {0, 0, 0}, {1, 0, 11}, {2, 0, 4},  // row 0
    {0, 1, 5}, {1, 1, 1},  {2, 1, 8},  // row 1
    {0, 2, 9}, {1, 2, 6},  {2, 2, 2},  // row 2
    {0, 3, 3}, {1, 3, 10}, {2, 3, 7},  // row 3
};
constexpr GridCell kRhombic[12] = {
    {0, 0, 1}, {1, 0, 10}, {2, 0, 6},  // row 0
    {0, 1, 5}, {1, 1, 0},  {2, 1, 9},  // row 1
    {0, 2, 8}, {1, 2, 4},  {2, 2, 3},  // row 2
    {0, 3, 2}, {1, 3, 11}, {2, 3, 7},  // row 3
};
// Faces px, nx, py, ny, pz, nz in order.
constexpr GridCell kStrip[6] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}, {5, 0, 5}};
constexpr GridCell kColumn[6] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 4, 4}, {0, 5, 5}};
constexpr GridCell kHorizontalCross[6] = {{2, 1, 0}, {0, 1, 1}, {1, 0, 2}, {1, 2, 3}, {1, 1, 4}, {3, 1, 5}};
constexpr GridCell kEac[6] = {{2, 0, 0}, {0, 0, 1}, {2, 1, 2}, {0, 1, 3}, {1, 0, 4}, {1, 1, 5}};

constexpr CellGrid kCrossGrid = {"_cross", kCross, 6, "3N x 4N", ShapeRefusal::vertical_cross, "read_cross"};
constexpr CellGrid kHealpixGrid = {".hp", kHealpix, 12, "3N x 4N", ShapeRefusal::twelve_faces, "read_twelve_faces"};
constexpr CellGrid kRhombicGrid = {".hp", kRhombic, 12, "3N x 4N", ShapeRefusal::twelve_faces, "read_twelve_faces"};
constexpr CellGrid kStripGrid = {"_strip", kStrip, 6, "6N x N", ShapeRefusal::cells, "read_face_cells"};
constexpr CellGrid kColumnGrid = {"_column", kColumn, 6, "N x 6N", ShapeRefusal::cells, "read_face_cells"};
constexpr CellGrid kHorizontalCrossGrid = {"_hcross", kHorizontalCross, 6, "4N x 3N", ShapeRefusal::cells,
                                           "read_face_cells"};
constexpr CellGrid kEacGrid = {"_eac", kEac, 6, "3N x 2N", ShapeRefusal::cells, "read_face_cells"};

constexpr KindTraits kKinds[] = {
    {MapKind::c, "c", 6, Layout::six_files, Projection::cube, SizeRule::face, true, false, kSixFileTurns},
    {MapKind::cv, "cv", 6, Layout::cross, Projection::cube, SizeRule::face_picture, true, false, kCrossTurns,
     nullptr, 3, 4, CameraModel::perspective, &kCrossGrid},
    {MapKind::u, "u", 6, Layout::six_files, Projection::unicube, SizeRule::face, true, false, kSixFileTurns},
    {MapKind::uv, "uv", 6, Layout::cross, Projection::unicube, SizeRule::face_picture, true, false, kCrossTurns,
     nullptr, 3, 4, CameraModel::perspective, &kCrossGrid},
    {MapKind::i, "i", 6, Layout::six_files, Projection::isocube, SizeRule::face, true, false, kSixFileTurns},
    {MapKind::iv, "iv", 6, Layout::cross, Projection::isocube, SizeRule::face_picture, true, false, kCrossTurns,
     nullptr, 3, 4, CameraModel::perspective, &kCrossGrid},
    {MapKind::h, "h", 12, Layout::twelve_faces, Projection::healpix, SizeRule::face_picture, true, true, nullptr,
     nullptr, 3, 4, CameraModel::perspective, &kHealpixGrid},
    {MapKind::rd, "rd", 12, Layout::twelve_faces, Projection::rhombic, SizeRule::face_picture, true, true, nullptr,
     nullptr, 3, 4, CameraModel::perspective, &kRhombicGrid},
    {MapKind::p, "p", 1, Layout::single_image, Projection::latlong, SizeRule::width_height, true, true, nullptr},
    {MapKind::b, "b", 1, Layout::single_image, Projection::ball, SizeRule::width_height, false, false, nullptr},
    {MapKind::m, "m", 1, Layout::single_image, Projection::closeup, SizeRule::width_height, false, false, nullptr},
    {MapKind::r, "r", 1, Layout::single_image, Projection::probe, SizeRule::width_height, false, false, nullptr},
    {MapKind::cg, "cg", 6, Layout::gpu_six_files, Projection::cube, SizeRule::face, true, false, kGpuTurns,
     kGpuFaceOrder},
    {MapKind::cs, "cs", 6, Layout::face_cells, Projection::cube, SizeRule::face_picture, true, false, kGpuTurns,
     kGpuFaceOrder, 6, 1, CameraModel::perspective, &kStripGrid},
    {MapKind::ct, "ct", 6, Layout::face_cells, Projection::cube, SizeRule::face_picture, true, false, kGpuTurns,
     kGpuFaceOrder, 1, 6, CameraModel::perspective, &kColumnGrid},
    {MapKind::ch, "ch", 6, Layout::face_cells, Projection::cube, SizeRule::face_picture, true, false, kGpuTurns,
     kGpuFaceOrder, 4, 3, CameraModel::perspective, &kHorizontalCrossGrid},
    {MapKind::eac, "eac", 6, Layout::face_cells, Projection::eac, SizeRule::face_picture, true, false, kEacTurns,
     kGpuFaceOrder, 3, 2, CameraModel::perspective, &kEacGrid},
    // The camera kinds, in the view's axes like p's middle: the sphere group.
    {MapKind::persp, "persp", 1, Layout::single_image, Projection::camera, SizeRule::width_height, true, true,
     nullptr, nullptr, 3, 4, CameraModel::perspective},
    {MapKind::fish, "fish", 1, Layout::single_image, Projection::camera, SizeRule::width_height, true, true,
     nullptr, nullptr, 3, 4, CameraModel::fisheye},
    {MapKind::dfish, "dfish", 1, Layout::single_image, Projection::camera, SizeRule::width_height, true, true,
     nullptr, nullptr, 3, 4, CameraModel::dual_fisheye},
    {MapKind::cyl, "cyl", 1, Layout::single_image, Projection::camera, SizeRule::width_height, true, true,
     nullptr, nullptr, 3, 4, CameraModel::cylindrical},
    {MapKind::merc, "merc", 1, Layout::single_image, Projection::camera, SizeRule::width_height, true, true,
     nullptr, nullptr, 3, 4, CameraModel::mercator},
    {MapKind::sg, "sg", 1, Layout::single_image, Projection::camera, SizeRule::width_height, true, true,
     nullptr, nullptr, 3, 4, CameraModel::stereographic},
    {MapKind::oct, "oct", 1, Layout::single_image, Projection::camera, SizeRule::width_height, true, true, nullptr,
     nullptr, 3, 4, CameraModel::octahedral},
};

constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

bool same_code(std::string_view text, const char* code)
{
    std::string lower(text);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return lower == code;
}

}  // namespace

const KindTraits& kind_traits(MapKind kind)
{
    const size_t index = static_cast<size_t>(kind);
    // The table is in enumerator order; anything else is a cast from a bad int.
    return index < kKindCount ? kKinds[index] : kKinds[static_cast<size_t>(MapKind::p)];
}

const KindTraits* kind_table_begin() { return kKinds; }
const KindTraits* kind_table_end() { return kKinds + kKindCount; }

const char* code_of(MapKind kind) { return kind_traits(kind).code; }

std::vector<MapKind> all_kinds()
{
    std::vector<MapKind> kinds;
    for (const KindTraits& row : kKinds) kinds.push_back(row.kind);
    return kinds;
}

bool kind_from_code(std::string_view code, MapKind& kind)
{
    for (const KindTraits& row : kKinds)
        if (same_code(code, row.code)) {
            kind = row.kind;
            return true;
        }
    return false;
}

bool is_target_kind(MapKind kind) { return kind_traits(kind).target; }
int face_count(MapKind kind) { return kind_traits(kind).faces; }
int max_face_size(MapKind kind)
{
    const SizeRule rule = kind_traits(kind).size;
    if (rule == SizeRule::width_height) return 0;
    int largest = 1;
    while (true) {
        const Extent next = file_extent(kind_traits(kind), largest + 1);
        if (!image_size_ok(next.width, next.height)) return largest;
        ++largest;
    }
}

bool kind_is_partial(MapKind kind)
{
    const KindTraits& traits = kind_traits(kind);
    return traits.projection == Projection::camera && camera_is_partial(traits.camera);
}

bool target_has_holes(MapKind kind)
{
    const KindTraits& traits = kind_traits(kind);
    return traits.projection == Projection::camera &&
           (traits.camera == CameraModel::fisheye || traits.camera == CameraModel::dual_fisheye);
}

void target_file_size(const Target& target, long long& width, long long& height)
{
    if (!has_square_faces(target.kind)) {
        width = target.width;
        height = target.height;
        return;
    }
    const Extent extent = file_extent(kind_traits(target.kind), target.face_size);
    width = extent.width;
    height = extent.height;
}

bool has_square_faces(MapKind kind) { return kind_traits(kind).size != SizeRule::width_height; }

bool is_camera_kind(MapKind kind) { return kind_traits(kind).projection == Projection::camera; }

}  // namespace omniremap
