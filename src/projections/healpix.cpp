#include "healpix.h"

Angles healpix_to_sphere(int, int, double, double) { return {}; }
FacePos sphere_to_healpix(int, double, double) { return {}; }
