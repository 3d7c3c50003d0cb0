#include "cross.h"

#include <cstdio>

bool read_cross(FaceSet&, PanoramaInfo&, const PanoramaInfo&, const char*)
{
    std::printf("This map kind cannot be read yet!\n");
    return false;
}

bool write_cross(FaceSet&, const PanoramaInfo&, const PanoramaInfo&, const char*)
{
    std::printf("This map kind cannot be written yet!\n");
    return false;
}
