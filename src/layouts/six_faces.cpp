#include "six_faces.h"

#include <cstdio>

bool readcube(FaceSet&, PanoramaInfo&, const PanoramaInfo&, const char*)
{
    std::printf("This map kind cannot be read yet!\n");
    return false;
}

void rotate_face(Plane&, int, int, int, int) {}

bool writecube(FaceSet&, const PanoramaInfo&, const PanoramaInfo&, const char*)
{
    std::printf("This map kind cannot be written yet!\n");
    return false;
}
