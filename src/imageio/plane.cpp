#include "plane.h"

ImageProbe probe_image(const char*, int) { return {}; }
bool read_plane(Plane&, const char*, const PanoramaInfo&) { return false; }
bool write_plane(Plane&, const PanoramaInfo&, const PanoramaInfo&, const char*) { return false; }
unsigned char to_byte(float) { return 0; }
float byte_to_float(unsigned char) { return 0.0f; }
