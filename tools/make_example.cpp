// Writes an example longitude-latitude panorama, NAME.pfm and NAME.ppm, made
// so that a wrong turn or a mirrored axis shows at a glance:
//   - the hue follows the azimuth and the brightness the height, with a grid
//     line every 15 degrees and a thick white horizon;
//   - the top rows (the +y pole) are red, the bottom rows (-y) blue;
//   - labels "+X", "+Z", "-X", "-Z" stand on the horizon where the view
//     looks along those axes, and "+Y" / "-Y" near the poles. Text reads
//     correctly only when the picture is neither mirrored nor turned.
// Usage: make_example NAME [WIDTH HEIGHT]   (default 1024 x 512)
//
// With --ball it writes instead what a camera sees of the same scene in a
// mirror ball: make_example --ball NAME SIZE writes a SIZE x SIZE picture of
// a mirrored sphere that just fills it, photographed from far away by a
// camera that looks along the scene's +x axis with +y up. The centre of the
// ball reflects what lies behind the camera (the scene's -x), its rim what
// lies behind the ball (+x); like every mirror image it is mirrored, so its
// labels read backwards. Outside the disc the picture is black.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "omniremap/omniremap.h"
#include "panorama.h"

using namespace omniremap;

namespace {

// A 5 x 7 font for the few characters the labels need.
struct Glyph {
    char c;
    const char* rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
};

struct Picture {
    int w, h;
    Plane px;
    float* at(int x, int y)
    {
        x = ((x % w) + w) % w;  // the map wraps around in azimuth
        if (y < 0) y = 0;
        if (y >= h) y = h - 1;
        return &px[(static_cast<size_t>(y) * w + x) * 3];
    }
};

void put(Picture& p, int x, int y, float r, float g, float b)
{
    float* q = p.at(x, y);
    q[0] = r;
    q[1] = g;
    q[2] = b;
}

// Draws `text` centred on (cx, cy), each font pixel `scale` pixels wide.
void draw_text(Picture& p, const std::string& text, int cx, int cy, int scale)
{
    const int width = static_cast<int>(text.size()) * 6 * scale - scale;
    const int x0 = cx - width / 2;
    const int y0 = cy - 7 * scale / 2;
    for (size_t i = 0; i < text.size(); ++i) {
        for (const Glyph& g : kGlyphs) {
            if (g.c != text[i]) continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    if (g.rows[row][col] != '#') continue;
                    for (int dy = -1; dy <= scale; ++dy)  // a dark outline, then the letter
                        for (int dx = -1; dx <= scale; ++dx) {
                            const int x = x0 + static_cast<int>(i) * 6 * scale + col * scale + dx;
                            const int y = y0 + row * scale + dy;
                            const bool inside = dx >= 0 && dy >= 0 && dx < scale && dy < scale;
                            if (inside)
                                put(p, x, y, 1.0f, 1.0f, 1.0f);
                            else if (p.at(x, y)[0] != 1.0f || p.at(x, y)[1] != 1.0f)
                                put(p, x, y, 0.0f, 0.0f, 0.0f);
                        }
                }
        }
    }
}

void hue(double h, float& r, float& g, float& b)
{
    const double k[3] = {0.0, 2.0 / 3.0, 4.0 / 3.0};
    float* out[3] = {&r, &g, &b};
    for (int i = 0; i < 3; ++i)
        *out[i] = static_cast<float>(0.5 + 0.5 * std::cos(2.0 * M_PI * (h - k[i] / 2.0)));
}

// The colour of the scene in direction (x, y, z), of the longitude-latitude
// axes: bilinear between pixel centres, wrapping around in azimuth.
void look(Picture& p, double x, double y, double z, float* rgb)
{
    const double theta = std::acos(std::fmax(-1.0, std::fmin(1.0, y)));
    double phi = std::atan2(z, x);
    if (phi < 0.0) phi += 2.0 * M_PI;
    const double u = phi / (2.0 * M_PI) * p.w - 0.5;
    const double v = theta / M_PI * p.h - 0.5;
    const int u0 = static_cast<int>(std::floor(u));
    const int v0 = static_cast<int>(std::floor(v));
    const double fu = u - u0, fv = v - v0;
    for (int c = 0; c < 3; ++c) {
        const double top = (1.0 - fu) * p.at(u0, v0)[c] + fu * p.at(u0 + 1, v0)[c];
        const double bottom = (1.0 - fu) * p.at(u0, v0 + 1)[c] + fu * p.at(u0 + 1, v0 + 1)[c];
        rgb[c] = static_cast<float>((1.0 - fv) * top + fv * bottom);
    }
}

// The mirror ball photograph of the scene: the camera looks along +x with +y
// up, so its right hand points along +z (x cross y). A ball pixel at (a, b),
// a to the right and b downwards in [-1, 1], sees the ball's surface normal
// n = a * right - b * up - sqrt(1 - a^2 - b^2) * forward and the view ray
// reflected there.
Plane mirror_ball(Picture& scene, int size)
{
    Plane ball(static_cast<size_t>(size) * size * 3, 0.0f);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            const double a = (i + 0.5) / size * 2.0 - 1.0;
            const double b = (j + 0.5) / size * 2.0 - 1.0;
            const double rr = a * a + b * b;
            if (rr > 1.0) continue;
            const double c = std::sqrt(1.0 - rr);
            const double n[3] = {-c, -b, a};  // forward (1,0,0), up (0,1,0), right (0,0,1)
            const double dn = n[0];           // forward . n
            const double r[3] = {1.0 - 2.0 * dn * n[0], -2.0 * dn * n[1], -2.0 * dn * n[2]};
            look(scene, r[0], r[1], r[2], &ball[(static_cast<size_t>(j) * size + i) * 3]);
        }
    return ball;
}

bool write_both(const Plane& px, int w, int h, const std::string& name)
{
    // One picture, written through the library as a longitude-latitude map
    // (the mirror ball too: it is only a picture here). The values are
    // already display values, not linear ones, so the 8-bit copy has no
    // gamma step.
    omniremap::Panorama picture;
    picture.kind = omniremap::MapKind::p;
    picture.linear = false;
    picture.faces.push_back({w, h, 3, px});
    bool ok = true;
    for (omniremap::Format format : {omniremap::Format::pfm, omniremap::Format::ppm}) {
        const omniremap::WriteReport report = omniremap::write(picture, name, format);
        std::fputs(report.status.message.c_str(), stdout);
        ok = report.status.ok() && ok;
    }
    if (!ok) {
        std::printf("Cannot write %s.pfm and %s.ppm\n", name.c_str(), name.c_str());
        return false;
    }
    std::printf("%s.pfm\n%s.ppm\n", name.c_str(), name.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool ball = argc >= 2 && std::string(argv[1]) == "--ball";
    if ((!ball && argc != 2 && argc != 4) || (ball && argc != 4)) {
        std::printf("Usage: make_example NAME [WIDTH HEIGHT]\n"
                    "       make_example --ball NAME SIZE\n");
        return 1;
    }
    const std::string name = argv[ball ? 2 : 1];
    Picture p{1024, 512, {}};
    if (argc == 4 && !ball) {
        p.w = std::atoi(argv[2]);
        p.h = std::atoi(argv[3]);
    }
    if (p.w < 64 || p.h < 32 || p.w > 16384 || p.h > 8192) {
        std::printf("WIDTH must be 64 to 16384 and HEIGHT 32 to 8192\n");
        return 1;
    }
    const int ball_size = ball ? std::atoi(argv[3]) : 0;
    if (ball && (ball_size < 16 || ball_size > 8192)) {
        std::printf("SIZE must be 16 to 8192\n");
        return 1;
    }
    p.px.assign(static_cast<size_t>(p.w) * p.h * 3, 0.0f);
    for (int y = 0; y < p.h; ++y) {
        const double theta = (y + 0.5) / p.h * 180.0;  // degrees from the +y pole
        for (int x = 0; x < p.w; ++x) {
            const double phi = (x + 0.5) / p.w * 360.0;
            float r, g, b;
            hue(phi / 360.0, r, g, b);
            const float light = static_cast<float>(0.35 + 0.5 * (1.0 - theta / 180.0));
            r *= light;
            g *= light;
            b *= light;
            if (theta < 20.0) { r = 0.9f; g = 0.1f; b = 0.1f; }   // +y cap
            if (theta > 160.0) { r = 0.1f; g = 0.2f; b = 0.9f; }  // -y cap
            const double step_x = 360.0 / p.w, step_y = 180.0 / p.h;
            if (std::fmod(phi, 15.0) < step_x || std::fmod(theta, 15.0) < step_y)
                r = g = b = 0.15f;
            if (std::fabs(theta - 90.0) < 1.5 * step_y + 0.3) r = g = b = 1.0f;  // horizon
            put(p, x, y, r, g, b);
        }
    }
    const int scale = p.h / 64 > 1 ? p.h / 64 : 1;
    const int horizon = p.h / 2;
    const int label_y = horizon - 7 * scale;
    // The left edge looks along +x, a quarter of the way along +z, the
    // middle along -x, three quarters along -z.
    draw_text(p, "+X", 0, label_y, scale);
    draw_text(p, "+Z", p.w / 4, label_y, scale);
    draw_text(p, "-X", p.w / 2, label_y, scale);
    draw_text(p, "-Z", 3 * p.w / 4, label_y, scale);
    for (int i = 0; i < 4; ++i) {
        draw_text(p, "+Y", p.w / 8 + i * p.w / 4, p.h * 2 / 9, scale);
        draw_text(p, "-Y", p.w / 8 + i * p.w / 4, p.h * 7 / 9, scale);
    }

    if (ball) {
        Plane px = mirror_ball(p, ball_size);
        return write_both(px, ball_size, ball_size, name) ? 0 : 1;
    }
    return write_both(p.px, p.w, p.h, name) ? 0 : 1;
}
