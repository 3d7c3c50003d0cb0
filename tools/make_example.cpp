// Writes an example longitude-latitude panorama, NAME.pfm and NAME.ppm, made
// so that a wrong turn or a mirrored axis shows at a glance:
//   - the hue follows the azimuth and the brightness the height, with a grid
//     line every 15 degrees and a thick white horizon;
//   - the top rows (the +y pole) are red, the bottom rows (-y) blue;
//   - labels "+X", "+Z", "-X", "-Z" stand on the horizon where the view
//     looks along those axes, and "+Y" / "-Y" near the poles. Text reads
//     correctly only when the picture is neither mirrored nor turned.
// Usage: make_example NAME [WIDTH HEIGHT]   (default 1024 x 512)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imageio/plane.h"
#include "panorama.h"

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::printf("Usage: make_example NAME [WIDTH HEIGHT]\n");
        return 1;
    }
    const std::string name = argv[1];
    Picture p{1024, 512, {}};
    if (argc == 4) {
        p.w = std::atoi(argv[2]);
        p.h = std::atoi(argv[3]);
    }
    if (p.w < 64 || p.h < 32 || p.w > 16384 || p.h > 8192) {
        std::printf("WIDTH must be 64 to 16384 and HEIGHT 32 to 8192\n");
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

    PanoramaInfo info;
    info.face_count = 1;
    info.width = p.w;
    info.height = p.h;
    info.channels = 3;
    info.kind = map_p;
    info.format = format_pfm;
    PanoramaInfo out = info;
    bool ok = write_plane(p.px, info, out, (name + ".pfm").c_str());
    // The picture is already in display values, so the 8-bit copy is made
    // as from an 8-bit source: no gamma step.
    PanoramaInfo byte_in = info;
    byte_in.format = format_ppm;
    out.format = format_ppm;
    ok = write_plane(p.px, byte_in, out, (name + ".ppm").c_str()) && ok;
    if (!ok) {
        std::printf("Cannot write %s.pfm and %s.ppm\n", name.c_str(), name.c_str());
        return 1;
    }
    std::printf("%s.pfm\n%s.ppm\n", name.c_str(), name.c_str());
    return 0;
}
