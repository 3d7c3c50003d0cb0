#include "rhombic.h"

Angles rhombic_to_sphere(int, int, double, double) { return {}; }
FacePos sphere_to_rhombic(int, double, double) { return {}; }
