#include "projections/latlong.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace omniremap;

TEST(LongitudeLatitude, EdgesCentreAndRoundTrip)
{
    const Angles top_left = latlong_to_sphere(1024, 512, 0, 0);
    EXPECT_EQ(top_left.theta, 0.0);
    EXPECT_EQ(top_left.phi, 0.0);
    const Angles centre = latlong_to_sphere(1024, 512, 512, 256);
    EXPECT_DOUBLE_EQ(centre.theta, M_PI / 2);
    EXPECT_DOUBLE_EQ(centre.phi, M_PI);
    const FacePos back = sphere_to_latlong(1024, 512, M_PI / 2, M_PI);
    EXPECT_DOUBLE_EQ(back.u, 512);
    EXPECT_DOUBLE_EQ(back.v, 256);
    EXPECT_EQ(back.face, 0);
    for (double x = 0.25; x < 7; x += 0.5)
        for (double y = 0.25; y < 3; y += 0.5) {
            const Angles a = latlong_to_sphere(7, 3, x, y);  // any shape is allowed
            const FacePos p = sphere_to_latlong(7, 3, a.theta, a.phi);
            EXPECT_NEAR(p.u, x, 1e-12);
            EXPECT_NEAR(p.v, y, 1e-12);
        }
}

TEST(LongitudeLatitude, StepsAndOperationOrder)
{
    // A 4 x 2 map: a quarter turn of azimuth per column, half a turn of polar angle per row.
    EXPECT_DOUBLE_EQ(latlong_to_sphere(4, 2, 1, 1).phi, M_PI / 2);
    EXPECT_DOUBLE_EQ(latlong_to_sphere(4, 2, 1, 1).theta, M_PI / 2);
    // The division comes before the product with the constant.
    EXPECT_EQ(latlong_to_sphere(3, 7, 1.0, 1.0).theta, (1.0 / 7) * 3.141592653589793);
    EXPECT_EQ(latlong_to_sphere(3, 7, 1.0, 1.0).phi, (1.0 / 3) * 6.283185307179586);
    EXPECT_EQ(sphere_to_latlong(3, 7, 1.0, 1.0).u, (1.0 * 0.15915494309189535) * 3);
    EXPECT_EQ(sphere_to_latlong(3, 7, 1.0, 1.0).v, (1.0 * 0.3183098861837907) * 7);
}
