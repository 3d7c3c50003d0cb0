#include "isocube.h"

Angles isocube_to_sphere(int, int, double, double) { return {}; }
FacePos sphere_to_isocube(int, double, double) { return {}; }
