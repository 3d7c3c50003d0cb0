// The camera kinds' pairs against their formulas evaluated another way
// (focal lengths in pixels, angles from the axis, the Gudermannian), round
// trips, and the edges where a careless formula gives NaN or wraps.
#include "projections/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace omniremap;

namespace {

// Degrees to radians; make() and the tests write their angles in degrees, while the CameraParams
// fields hold radians.
constexpr double kDeg = M_PI / 180.0;

// A field of view left at 0 reaches complete_camera as 0, so a case such as "perspective 90"
// relies on that call for the vertical field, which expected_direction then reads back from the
// result.
CameraParams make(CameraModel model, int w, int h, double fov_h_deg = 0, double fov_v_deg = 0,
                  Lens lens = Lens::equidistant)
{
    CameraParams p;
    p.model = model;
    p.width = w;
    p.height = h;
    p.fov_h = fov_h_deg * kDeg;
    p.fov_v = fov_v_deg * kDeg;
    p.lens = lens;
    // This has to come after all the assignments, because it works from the model, size and fields
    // set above.
    complete_camera(p);
    return p;
}

// The components must not all be zero, since 0 / 0 would give NaN.
Vector3 unit(double x, double y, double z)
{
    const double n = std::sqrt(x * x + y * y + z * z);
    return {x / n, y / n, z / n};
}

// The angle from the lens axis at normalised radius r, from each lens's
// mapping function solved for theta.
double lens_theta(Lens lens, double fov, double r)
{
    // At r = 1 each formula gives fov / 2, provided fov is at most 180 degrees for the
    // orthographic lens. They differ in between: with a 180-degree field, r = 0.5 gives 45 degrees
    // for equidistant, about 41.4 for equisolid, 53.1 for stereographic and 30 for orthographic.
    switch (lens) {
    case Lens::equidistant: return r * fov / 2;
    case Lens::equisolid: return 2 * std::asin(r * std::sin(fov / 4));
    case Lens::stereographic: return 2 * std::atan(r * std::tan(fov / 4));
    case Lens::orthographic: return std::asin(r * std::sin(fov / 2));
    }
    return 0;
}

// The direction each picture position shows, written from the kinds'
// definitions.
Vector3 expected_direction(const CameraParams& p, double u, double v)
{
    const double w = p.width, h = p.height;
    switch (p.model) {
    case CameraModel::perspective: {
        // A picture 640 wide with a 90-degree field has fx = 320 / tan(45) = 320, so u = 640 gives
        // x = 1 against z = 1, which is 45 degrees to the right.
        const double fx = (w / 2) / std::tan(p.fov_h / 2);
        const double fy = (h / 2) / std::tan(p.fov_v / 2);
        // v grows downwards and y upwards, hence h / 2 - v where the horizontal term has u - w /
        // 2.
        return unit((u - w / 2) / fx, (h / 2 - v) / fy, 1);
    }
    case CameraModel::fisheye:
    case CameraModel::dual_fisheye: {
        // The dual picture holds the front lens in its left half and the back lens in its right,
        // and the dividing column u = w / 2 counts as back. fov_h is then the front lens's field
        // and fov_v the back lens's.
        const bool back = p.model == CameraModel::dual_fisheye && u >= w / 2;
        const LensDisc& disc = p.disc[back ? 1 : 0];
        const double fov = back ? p.fov_v : p.fov_h;
        const double dx = u - disc.cx, dy = disc.cy - v;
        const double theta = lens_theta(p.lens, fov, std::hypot(dx, dy) / disc.radius);
        // At the disc's centre both arguments are 0 and atan2 returns 0; theta is 0 there too, so
        // psi has no effect.
        const double psi = std::atan2(dy, dx);
        const Vector3 d{std::sin(theta) * std::cos(psi), std::sin(theta) * std::sin(psi), std::cos(theta)};
        // The back lens is the front one turned half a turn about the y axis: x and z change sign
        // and up stays up.
        return back ? Vector3{-d.x, d.y, -d.z} : d;
    }
    case CameraModel::cylindrical: {
        // The middle column looks along +z, and u = 0 and u = w both look along -z, at longitudes
        // -180 and +180.
        const double lon = (u / w) * 2 * M_PI - M_PI;
        // Height is linear in the tangent of the elevation, not in the elevation: for a 120-degree
        // field the top row is at 60 degrees, but a quarter of the way down is about 40.9, not 30.
        const double el = std::atan((1 - 2 * v / h) * std::tan(p.fov_v / 2));
        return {std::cos(el) * std::sin(lon), std::sin(el), std::cos(el) * std::cos(lon)};
    }
    case CameraModel::mercator: {
        const double lon = (u / w) * 2 * M_PI - M_PI;
        // For a 120-degree field ymax = ln(tan(75)) = 1.317, and atan(sinh(1.317)) returns the 60
        // degrees of the top edge.
        const double ymax = std::log(std::tan(M_PI / 4 + p.fov_v / 4));
        const double lat = std::atan(std::sinh((1 - 2 * v / h) * ymax));  // the Gudermannian
        return {std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)};
    }
    case CameraModel::stereographic: {
        // Projected from the pole behind the view onto the plane through
        // the centre, the picture's half width tan(F / 4): a point at
        // radius r lies 2 atan(r) from +z.
        const double half = std::tan(p.fov_h / 4);
        // The factor h / w gives both axes the same scale per pixel. At 600 x 400 and 270 degrees,
        // half = tan(67.5) = 2.414, so the middle of the right edge lies 135 degrees from +z while
        // b at the top is only 1.609.
        const double a = (2 * u / w - 1) * half, b = (1 - 2 * v / h) * half * h / w;
        const double theta = 2 * std::atan(std::hypot(a, b));
        const double psi = std::atan2(b, a);
        return {std::sin(theta) * std::cos(psi), std::sin(theta) * std::sin(psi), std::cos(theta)};
    }
    case CameraModel::octahedral: {
        // The square folded onto the octahedron |x| + |y| + |z| = 1: the
        // inner diamond is the front half, the four corners fold back.
        const double px = 2 * u / w - 1, py = 1 - 2 * v / h;
        const double z = 1 - std::fabs(px) - std::fabs(py);
        if (z >= 0) return unit(px, py, z);
        // The signs must be 1 or -1 even when px or py is 0, or the folded component would vanish.
        // For px = 1, py = 0.5, z is -0.5 and the point before scaling is (0.5, 0, -0.5); py =
        // -0.5 gives the same point, so each edge folds onto itself about its middle.
        const double sx = px >= 0 ? 1 : -1, sy = py >= 0 ? 1 : -1;
        return unit(sx * (1 - std::fabs(py)), sy * (1 - std::fabs(px)), z);
    }
    }
    return {};
}

struct KindCase {
    // More than a label for failure messages: InverseThenForwardIsTheSameDirection compares this
    // text to pick the cases that must cover the whole sphere, so renaming a case can drop that
    // check.
    std::string what;
    CameraParams params;
};

// Both the forward and the inverse test run over this list, so a new case must have more than 400
// usable grid positions in the one and be hit by at least one random direction in the other.
std::vector<KindCase> kind_cases()
{
    std::vector<KindCase> cases = {
        {"perspective 90", make(CameraModel::perspective, 640, 480, 90)},
        {"perspective 170 x 40", make(CameraModel::perspective, 300, 200, 170, 40)},
        {"perspective 1 degree", make(CameraModel::perspective, 200, 200, 1)},
        {"cylinder 120", make(CameraModel::cylindrical, 720, 240, 0, 120)},
        {"cylinder 179", make(CameraModel::cylindrical, 720, 900, 0, 179)},
        {"mercator 170", make(CameraModel::mercator, 512, 512, 0, 170)},
        {"mercator 30", make(CameraModel::mercator, 512, 100, 0, 30)},
        {"stereographic 270", make(CameraModel::stereographic, 600, 400, 270)},
        {"stereographic 359", make(CameraModel::stereographic, 400, 400, 359)},
        {"octahedral", make(CameraModel::octahedral, 256, 256)},
    };
    const Lens lenses[] = {Lens::equidistant, Lens::equisolid, Lens::stereographic, Lens::orthographic};
    // Kept in the same order as lenses, as one index reads both; the tests on l below depend on
    // that order too.
    const char* names[] = {"equidistant", "equisolid", "stereographic", "orthographic"};
    for (int l = 0; l < 4; ++l) {
        // The orthographic asin cannot pass 90 degrees from the axis, which limits the field to
        // 180. The stereographic tan(fov / 4) grows without bound towards 360, so that lens stops
        // at 300.
        const double wide = l == 3 ? 180 : l == 2 ? 300 : 360;
        cases.push_back({std::string("fisheye 180 ") + names[l], make(CameraModel::fisheye, 500, 400, 180, 0, lenses[l])});
        cases.push_back({std::string("fisheye widest ") + names[l], make(CameraModel::fisheye, 400, 400, wide, 0, lenses[l])});
        // The two lenses get different fields, so taking one lens's field for the other shows up
        // as a wrong direction.
        cases.push_back({std::string("dual 195 ") + names[l],
                         make(CameraModel::dual_fisheye, 800, 400, l == 3 ? 180 : 195, l == 3 ? 170 : 200, lenses[l])});
    }
    return cases;
}

bool finite(const Vector3& d) { return std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z); }

}  // namespace

TEST(CameraProjections, ForwardAgreesWithTheFormulasAndRoundTrips)
{
    for (const KindCase& c : kind_cases()) {
        const CameraParams& p = c.params;
        int checked = 0;
        for (int j = 0; j <= 40; ++j)
            for (int i = 0; i <= 40; ++i) {
                // Whole pixels and odd fractions, the picture's edges included.
                const double u = p.width * i / 40.0 + (i % 3 == 1 ? 0.3 : 0.0);
                const double v = p.height * j / 40.0 + (j % 3 == 2 ? 0.7 : 0.0);
                // The added fraction can carry a position outside the picture: at i = 40 a width
                // of 640 gives u = 640.3, which is passed over.
                if (u > p.width || v > p.height) continue;
                Vector3 d;
                if (!camera_to_direction(p, u, v, d)) continue;
                ++checked;
                ASSERT_TRUE(finite(d)) << c.what << " at " << u << ", " << v;
                const Vector3 e = expected_direction(p, u, v);
                EXPECT_NEAR(d.x, e.x, 1e-12) << c.what << " at " << u << ", " << v;
                EXPECT_NEAR(d.y, e.y, 1e-12) << c.what << " at " << u << ", " << v;
                EXPECT_NEAR(d.z, e.z, 1e-12) << c.what << " at " << u << ", " << v;
                EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0, 1e-14) << c.what;
                // The round trip starts from the computed d, not from the expected e, so it tests
                // the two functions against each other.
                const CameraLookup back = direction_to_camera(p, d);
                ASSERT_GE(back.count, 1) << c.what << " at " << u << ", " << v;
                // A dual fisheye's position on the other lens is elsewhere;
                // the one on this lens must come back.
                bool found = false;
                for (int k = 0; k < back.count; ++k)
                    if (std::fabs(back.pos[k].u - u) < 1e-9 && std::fabs(back.pos[k].v - v) < 1e-9) found = true;
                // Both side edges show the same meridian, so the inverse may rightly answer with
                // the opposite edge.
                const bool wraps = (p.model == CameraModel::cylindrical || p.model == CameraModel::mercator) &&
                                   (u == 0.0 || u == p.width);
                // The rim of a 360-degree lens is one direction; the octahedral
                // square's edges fold onto each other.
                const double rho = p.model == CameraModel::fisheye
                                       ? std::hypot(u - p.disc[0].cx, v - p.disc[0].cy) / p.disc[0].radius
                                       : 0.0;
                // Near the rim of a 360-degree lens theta is close to 180 and sin(theta) close to
                // 0, so the angle round the disc is all but lost and the position cannot be
                // recovered. The 359-degree limit picks out the widest equidistant and equisolid
                // cases and leaves the 300-degree stereographic one under the full check.
                const bool folds = (p.model == CameraModel::fisheye && p.fov_h > 359 * kDeg && rho > 0.999) ||
                                   (p.model == CameraModel::octahedral &&
                                    (u == 0 || v == 0 || u == p.width || v == p.height));
                if (!wraps && !folds) {
                    EXPECT_TRUE(found) << c.what << " at " << u << ", " << v << " came back at " << back.pos[0].u
                                       << ", " << back.pos[0].v;
                }
            }
        // Refused positions are skipped above, so without this floor, out of 41 x 41 = 1681 grid
        // points, a camera that refused everything would pass.
        EXPECT_GT(checked, 400) << c.what;
    }
}

TEST(CameraProjections, InverseThenForwardIsTheSameDirection)
{
    // The fixed seed makes a failure repeatable. The generator runs on from case to case, so
    // adding or moving a case changes the directions that later ones get.
    std::mt19937_64 random(23);
    std::normal_distribution<double> normal;
    for (const KindCase& c : kind_cases()) {
        int covered = 0;
        for (int n = 0; n < 4000; ++n) {
            // Half of them within a few degrees of the view's axis, where the
            // narrow views are.
            const double spread = n % 2 == 0 ? 1.0 : 0.005;
            // Three equal normal components spread directions evenly over the sphere. The odd ones
            // have z = 1 and a sideways spread of 0.005, about 0.29 degrees, which is what lets
            // the 1-degree perspective case be hit.
            const Vector3 d = unit(spread * normal(random), spread * normal(random), n % 2 == 0 ? normal(random) : 1.0);
            const CameraLookup look = direction_to_camera(c.params, d);
            double weights = 0;
            for (int k = 0; k < look.count; ++k) {
                const FacePos& pos = look.pos[k];
                ASSERT_TRUE(std::isfinite(pos.u) && std::isfinite(pos.v)) << c.what;
                EXPECT_GE(pos.u, -1e-9) << c.what;
                EXPECT_LE(pos.u, c.params.width + 1e-9) << c.what;
                EXPECT_GE(pos.v, -1e-9) << c.what;
                EXPECT_LE(pos.v, c.params.height + 1e-9) << c.what;
                Vector3 e;
                // Every position the lookup returns must be accepted here, even one that rounding
                // has put just past an edge within the 1e-9 allowed above. With two positions,
                // both must lead back to d.
                ASSERT_TRUE(camera_to_direction(c.params, pos.u, pos.v, e)) << c.what;
                EXPECT_NEAR(e.x, d.x, 1e-9) << c.what;
                EXPECT_NEAR(e.y, d.y, 1e-9) << c.what;
                EXPECT_NEAR(e.z, d.z, 1e-9) << c.what;
                weights += look.weight[k];
            }
            if (look.count > 0) {
                ++covered;
                EXPECT_NEAR(weights, 1.0, 1e-15) << c.what;
            }
        }
        EXPECT_GT(covered, 0) << c.what;
        // These leave no gap: the dual lenses reach 97.5 and 100 degrees from opposite axes, more
        // than 180 together. The orthographic dual, with 90 and 85, misses a band 5 degrees wide,
        // so it is not listed.
        const bool whole = c.params.model == CameraModel::octahedral || c.what == "dual 195 equidistant" ||
                           c.what == "dual 195 equisolid" || c.what == "dual 195 stereographic" ||
                           c.what == "fisheye widest equidistant" || c.what == "fisheye widest equisolid";
        if (whole) {
            EXPECT_EQ(covered, 4000) << c.what << " covers the sphere";
        }
    }
}

TEST(CameraProjections, EdgesGiveNoNaNAndNoWrap)
{
    struct Edge {
        const char* what;
        CameraParams params;
        Vector3 direction;
        bool covered;
        double u, v;  // where, when covered (NaN: not checked)
    };
    const double nan = std::nan("");
    // With a 90-degree field, (t45, 0, 1) lies on the right edge, and the factor 1.0001 moves it
    // only about 0.003 degrees beyond.
    const double t45 = std::tan(45 * kDeg);
    // Where several positions show one direction, the row either fixes the choice or leaves it
    // open. The antipode of a 360-degree fisheye is its whole rim, and (100, 50) is the point
    // expected; the octahedral back is all four corners, and the top right one is expected. The
    // cylinder's seam may come back at either side, so its u is NaN.
    const Edge edges[] = {
        {"perspective right edge", make(CameraModel::perspective, 200, 100, 90), unit(t45, 0, 1), true, 200, 50},
        {"perspective just beyond", make(CameraModel::perspective, 200, 100, 90), unit(t45 * 1.0001, 0, 1), false, nan, nan},
        {"perspective side", make(CameraModel::perspective, 200, 100, 90), {1, 0, 0}, false, nan, nan},
        {"perspective behind", make(CameraModel::perspective, 200, 100, 90), {0, 0, -1}, false, nan, nan},
        {"fisheye rim", make(CameraModel::fisheye, 100, 100, 180), {0, 1, 0}, true, 50, 0},
        {"fisheye just beyond", make(CameraModel::fisheye, 100, 100, 180), unit(0, 1, -1e-6), false, nan, nan},
        {"fisheye 360 antipode", make(CameraModel::fisheye, 100, 100, 360), {0, 0, -1}, true, 100, 50},
        {"equisolid 360 antipode", make(CameraModel::fisheye, 100, 100, 360, 0, Lens::equisolid), {0, 0, -1}, true, 100, 50},
        {"orthographic rim", make(CameraModel::fisheye, 100, 100, 180, 0, Lens::orthographic), {-1, 0, 0}, true, 0, 50},
        {"mercator limit", make(CameraModel::mercator, 100, 100, 0, 120), unit(0, std::tan(60 * kDeg), 1), true, 50, 0},
        {"mercator beyond", make(CameraModel::mercator, 100, 100, 0, 120), unit(0, std::tan(60.001 * kDeg), 1), false, nan, nan},
        {"mercator pole", make(CameraModel::mercator, 100, 100, 0, 179), {0, -1, 0}, false, nan, nan},
        {"cylinder pole", make(CameraModel::cylindrical, 100, 100, 0, 179), {0, 1, 0}, false, nan, nan},
        {"cylinder back seam", make(CameraModel::cylindrical, 100, 100, 0, 90), {0, 0, -1}, true, nan, 50},
        {"stereographic antipode", make(CameraModel::stereographic, 100, 100, 359.9), {0, 0, -1}, false, nan, nan},
        {"stereographic near antipode", make(CameraModel::stereographic, 100, 100, 359.9), unit(1e-9, 0, -1), false, nan, nan},
        {"stereographic side", make(CameraModel::stereographic, 100, 100, 180), {1, 0, 0}, true, 100, 50},
        {"octahedral back", make(CameraModel::octahedral, 100, 100), {0, 0, -1}, true, 100, 0},
        {"dual back axis", make(CameraModel::dual_fisheye, 200, 100, 195), {0, 0, -1}, true, 150, 50},
    };
    for (const Edge& e : edges) {
        const CameraLookup look = direction_to_camera(e.params, e.direction);
        EXPECT_EQ(look.count > 0, e.covered) << e.what;
        for (int k = 0; k < look.count; ++k) {
            EXPECT_TRUE(std::isfinite(look.pos[k].u) && std::isfinite(look.pos[k].v)) << e.what;
            // Unlike the random test, this allows no tolerance: u must lie within the picture
            // exactly.
            EXPECT_TRUE(look.pos[k].u >= 0 && look.pos[k].u <= e.params.width) << e.what;
        }
        // The EXPECT above does not stop the test on a mismatch, so the count is tested again
        // before pos[0] is read.
        if (e.covered && look.count > 0) {
            if (!std::isnan(e.u)) {
                EXPECT_NEAR(look.pos[0].u, e.u, 1e-9) << e.what;
            }
            if (!std::isnan(e.v)) {
                EXPECT_NEAR(look.pos[0].v, e.v, 1e-9) << e.what;
            }
        }
    }
    // The stereographic plane's far corners, close to the antipode, stay finite.
    const CameraParams sg = make(CameraModel::stereographic, 100, 100, 359.999);
    for (double u : {0.0, 100.0})
        for (double v : {0.0, 100.0}) {
            Vector3 d;
            ASSERT_TRUE(camera_to_direction(sg, u, v, d));
            EXPECT_TRUE(finite(d));
            // Here the half width is tan(89.99975), about 229,000, and a corner's radius about
            // 324,000, which puts it roughly 6e-6 radians from -z.
            EXPECT_LT(d.z, -0.999999);
        }
}

TEST(CameraProjections, DualFisheyeBlendFallsToZeroAtEachRim)
{
    const CameraParams p = make(CameraModel::dual_fisheye, 800, 400, 195, 195);
    const double half = 97.5 * kDeg;
    double last = 1.0;
    for (int i = 0; i <= 200; ++i) {
        // From the back lens's rim to the front lens's, along the horizon.
        const double theta = (M_PI - half) + (2 * half - M_PI) * i / 200.0;
        const CameraLookup look = direction_to_camera(p, {std::sin(theta), 0, std::cos(theta)});
        // Two positions are required even at the ends, where one weight is zero: a direction on a
        // rim still counts as covered. In the overlap index 0 is the front lens.
        ASSERT_EQ(look.count, 2) << theta;
        EXPECT_NEAR(look.weight[0] + look.weight[1], 1.0, 1e-15);
        EXPECT_LE(look.weight[0], last + 1e-15) << "the front weight falls towards its rim";
        last = look.weight[0];
        if (i == 0) {
            EXPECT_NEAR(look.weight[1], 0.0, 1e-12) << "back rim";
        }
        if (i == 200) {
            EXPECT_NEAR(look.weight[0], 0.0, 1e-12) << "front rim";
        }
    }
    // Outside the overlap each lens alone, with all the weight.
    EXPECT_EQ(direction_to_camera(p, {0, 0, 1}).count, 1);
    EXPECT_EQ(direction_to_camera(p, {0, 0, -1}).count, 1);
    // With the back lens alone its position moves to index 0, so the index does not identify the
    // lens. 600 is the middle of the right half of an 800-pixel picture, and the comparison is
    // exact.
    EXPECT_EQ(direction_to_camera(p, {0, 0, -1}).pos[0].u, 600);
}
