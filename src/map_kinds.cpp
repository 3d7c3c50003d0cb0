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

constexpr KindTraits kKinds[] = {
    {MapKind::c, "c", 6, Layout::six_files, Projection::cube, SizeRule::face, true, false, kSixFileTurns},
    {MapKind::cv, "cv", 6, Layout::cross, Projection::cube, SizeRule::face_picture, true, false, kCrossTurns},
    {MapKind::u, "u", 6, Layout::six_files, Projection::unicube, SizeRule::face, true, false, kSixFileTurns},
    {MapKind::uv, "uv", 6, Layout::cross, Projection::unicube, SizeRule::face_picture, true, false, kCrossTurns},
    {MapKind::i, "i", 6, Layout::six_files, Projection::isocube, SizeRule::face, true, false, kSixFileTurns},
    {MapKind::iv, "iv", 6, Layout::cross, Projection::isocube, SizeRule::face_picture, true, false, kCrossTurns},
    {MapKind::h, "h", 12, Layout::twelve_faces, Projection::healpix, SizeRule::face_picture, true, true, nullptr},
    {MapKind::rd, "rd", 12, Layout::twelve_faces, Projection::rhombic, SizeRule::face_picture, true, true, nullptr},
    {MapKind::p, "p", 1, Layout::single_image, Projection::latlong, SizeRule::width_height, true, true, nullptr},
    {MapKind::b, "b", 1, Layout::single_image, Projection::ball, SizeRule::width_height, false, false, nullptr},
    {MapKind::m, "m", 1, Layout::single_image, Projection::closeup, SizeRule::width_height, false, false, nullptr},
    {MapKind::r, "r", 1, Layout::single_image, Projection::probe, SizeRule::width_height, false, false, nullptr},
    {MapKind::cg, "cg", 6, Layout::gpu_six_files, Projection::cube, SizeRule::face, true, false, kGpuTurns,
     kGpuFaceOrder},
    {MapKind::cs, "cs", 6, Layout::face_cells, Projection::cube, SizeRule::face_picture, true, false, kGpuTurns,
     kGpuFaceOrder, 6, 1},
    {MapKind::ct, "ct", 6, Layout::face_cells, Projection::cube, SizeRule::face_picture, true, false, kGpuTurns,
     kGpuFaceOrder, 1, 6},
    {MapKind::ch, "ch", 6, Layout::face_cells, Projection::cube, SizeRule::face_picture, true, false, kGpuTurns,
     kGpuFaceOrder, 4, 3},
    {MapKind::eac, "eac", 6, Layout::face_cells, Projection::eac, SizeRule::face_picture, true, false, kEacTurns,
     kGpuFaceOrder, 3, 2},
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
