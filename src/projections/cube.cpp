#include "cube.h"

Angles cube_to_sphere(int, int, double, double) { return {}; }
FacePos sphere_to_cube(int, double, double) { return {}; }
