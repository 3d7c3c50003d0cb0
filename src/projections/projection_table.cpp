/*
 * Looks a projection's functions up in a constant table and packs a panorama's geometry into the
 * parameters they take. The lookup has no error path: an unlisted projection gives a pair of null
 * functions. Some rows hold null slots as well, so a caller must test the slot it wants before
 * calling it.
 */
#include "projection_table.h"

#include "camera.h"
#include "cube.h"
#include "disc.h"
#include "eac.h"
#include "healpix.h"
#include "isocube.h"
#include "latlong.h"
#include "rhombic.h"
#include "unicube.h"

namespace omniremap {

namespace {

struct Row {
    Projection projection;
    // Filled by position: forward, inverse, their batch forms, then the camera functions; a slot
    // skipped in mid-row needs an explicit nullptr.
    ProjectionPair pair;
};

// The disc kinds are sources only: no forward projection.
const Row kRows[] = {
    {Projection::cube, {&cube_forward, &cube_inverse}},
    {Projection::unicube, {&unicube_forward, &unicube_inverse, &unicube_forward_batch}},
    {Projection::isocube, {&isocube_forward, &isocube_inverse, &isocube_forward_batch}},
    {Projection::healpix, {&healpix_forward, &healpix_inverse, &healpix_forward_batch}},
    {Projection::rhombic, {&rhombic_forward, &rhombic_inverse}},
    {Projection::latlong, {&latlong_forward, &latlong_inverse}},
    {Projection::ball, {nullptr, &mirror_ball_inverse, nullptr, &mirror_ball_inverse_batch}},
    {Projection::closeup, {nullptr, &mirror_ball_closeup_inverse, nullptr, &mirror_ball_closeup_inverse_batch}},
    {Projection::probe, {nullptr, &light_probe_inverse, nullptr, &light_probe_inverse_batch}},
    {Projection::eac, {&eac_forward, &eac_inverse, &eac_forward_batch}},
    {Projection::camera, {nullptr, nullptr, nullptr, nullptr, &camera_forward, &camera_inverse_weighted}},
};

}  // namespace

const ProjectionPair& projection_pair(Projection projection)
{
    // Static, because the reference returned below must outlive the call.
    static const ProjectionPair none;
    for (const Row& row : kRows)
        if (row.projection == projection) return row.pair;
    return none;
}

ProjectionParams projection_params(const PanoramaInfo& info, const SourceSetup* setup)
{
    ProjectionParams p;
    p.face_size = info.face_size;
    p.width = info.width;
    p.height = info.height;
    p.camera = info.camera;
    // With no setup, disc keeps its default value.
    if (setup != nullptr) p.disc = setup->disc;
    return p;
}

}  // namespace omniremap
