#include "rhombic_geometry.h"
