// The batch inverses of the projection table against the single-sample
// inverses they stand for: the same face and the same bits of u and v for
// every direction, including those where the formulas branch (straight
// ahead and straight behind a disc, its rim, the poles, the seams), with the
// disc where the picture's edges put it and where /disc places it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "map_kinds.h"
#include "projections/projection_table.h"

using namespace omniremap;

namespace {

std::vector<Vector3> directions()
{
    std::vector<Vector3> d = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1},
                              {1e-9, -1, 0}, {0, -1, 1e-300}, {1e-8, -1, -1e-8}, {-0.0, -1, 0}};
    constexpr int kPoints = 4000;
    const double golden = 2.399963229728653;
    for (int i = 0; i < kPoints; ++i) {
        const double y = 1.0 - (i + 0.5) * 2.0 / kPoints;
        const double r = std::sqrt(1.0 - y * y);
        d.push_back({r * std::cos(golden * i), y, r * std::sin(golden * i)});
    }
    // Just off the axes and the diagonals, where faces meet.
    for (double e : {1e-12, 1e-6, -1e-6}) {
        d.push_back({std::sqrt(0.5), std::sqrt(0.5) + e, e});
        d.push_back({1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0) + e, -1.0 / std::sqrt(3.0)});
        d.push_back({e, -1.0, e});
    }
    return d;
}

TEST(InverseBatch, EveryBatchInverseGivesItsSingleInversesBits)
{
    const Projection all[] = {Projection::cube, Projection::unicube, Projection::isocube, Projection::healpix,
                              Projection::rhombic, Projection::latlong, Projection::ball, Projection::closeup,
                              Projection::probe, Projection::eac};
    const std::vector<Vector3> d = directions();
    const int n = static_cast<int>(d.size());
    std::vector<double> x(n), y(n), z(n), u(n), v(n);
    std::vector<int> face(n);
    for (int i = 0; i < n; ++i) {
        x[i] = d[i].x;
        y[i] = d[i].y;
        z[i] = d[i].z;
    }
    int checked = 0;
    for (Projection projection : all) {
        const ProjectionPair& pair = projection_pair(projection);
        if (pair.inverse_batch == nullptr) continue;
        for (bool placed : {false, true}) {
            SCOPED_TRACE(static_cast<int>(projection) * 10 + placed);
            ProjectionParams p;
            p.face_size = 17;
            p.width = 65;
            p.height = 63;
            if (placed) p.disc = Disc{30.5, 33.25, 29.0};
            pair.inverse_batch(p, x.data(), y.data(), z.data(), face.data(), u.data(), v.data(), n);
            for (int i = 0; i < n; ++i) {
                const FacePos one = pair.inverse(p, d[i]);
                ASSERT_EQ(face[i], one.face) << i;
                if (one.face < 0) continue;
                ASSERT_EQ(std::memcmp(&u[i], &one.u, sizeof(double)), 0) << i << ": " << u[i] << " vs " << one.u;
                ASSERT_EQ(std::memcmp(&v[i], &one.v, sizeof(double)), 0) << i << ": " << v[i] << " vs " << one.v;
            }
        }
        ++checked;
    }
    // The balls and the light probe at least.
    EXPECT_GE(checked, 3);
}

}  // namespace
