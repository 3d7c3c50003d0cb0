#include "unicube.h"

Angles unicube_to_sphere(int, int, double, double) { return {}; }
FacePos sphere_to_unicube(int, double, double) { return {}; }
