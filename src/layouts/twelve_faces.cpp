#include "twelve_faces.h"

#include <cstdio>

bool read_twelve_faces(FaceSet&, PanoramaInfo&, const PanoramaInfo&, const char*)
{
    std::printf("This map kind cannot be read yet!\n");
    return false;
}

bool write_twelve_faces(FaceSet&, const PanoramaInfo&, const PanoramaInfo&, const char*)
{
    std::printf("This map kind cannot be written yet!\n");
    return false;
}
