#include "cube.h"

#include <cmath>

#include "../constants.h"

namespace omniremap {

namespace cube_frame {

namespace {

double term_value(Term t, double h, double u, double v)
{
    switch (t) {
    case Term::plus_h: return h;
    case Term::minus_h: return -h;
    case Term::h_minus_u: return h - u;
    case Term::u_minus_h: return u - h;
    case Term::h_minus_v: return h - v;
    }
    return 0.0;
}

}  // namespace

Point canonical_point(double h, int face, double u, double v)
{
    // The engine never passes another index; face 0 keeps the result defined.
    if (face < 0 || face > 5) face = 0;
    const Term* row = kCanonical[face];
    return {term_value(row[0], h, u, v), term_value(row[1], h, u, v), term_value(row[2], h, u, v)};
}

Dominant dominant_axis(double x, double y, double z)
{
    const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    const double a = ax > ay ? ax : ay;
    if (az >= a) return {axis_z, az};
    if (ax > ay) return {axis_x, ax};
    return {axis_y, ay};
}

ScaledDirection scaled_direction(double theta, double phi)
{
    const double st = std::sin(theta);
    const double x = st * std::cos(phi);
    const double y = std::cos(theta);
    const double z = st * std::sin(phi);
    const Dominant dom = dominant_axis(x, y, z);
    const double s = 1.0 / dom.m;
    ScaledDirection out;
    out.axis = dom.axis;
    out.d[0] = s * x;
    out.d[1] = s * y;
    out.d[2] = s * z;
    return out;
}

FacePos face_position(double h, Axis axis, const double d[3])
{
    const InverseRow& row = kInverse[axis][d[axis] > 0.0 ? 0 : 1];
    const double un = row.su > 0 ? 1.0 + d[row.iu] : 1.0 - d[row.iu];
    const double vn = row.sv > 0 ? 1.0 + d[row.iv] : 1.0 - d[row.iv];
    return {row.face, h * un, h * vn};
}

}  // namespace cube_frame

Angles cube_to_sphere(int n, int face, double u, double v)
{
    const double h = n * 0.5;
    const cube_frame::Point p = cube_frame::canonical_point(h, face, u, v);
    const double rho = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    Angles a;
    a.theta = std::acos(p.y / rho);
    a.phi = std::atan2(p.z, p.x);
    if (a.phi <= 0.0) a.phi += kTwoPi;
    return a;
}

FacePos sphere_to_cube(int n, double theta, double phi)
{
    const double h = n * 0.5;
    const cube_frame::ScaledDirection sd = cube_frame::scaled_direction(theta, phi);
    return cube_frame::face_position(h, sd.axis, sd.d);
}

}  // namespace omniremap
