// Mirror ball, mirror ball close-up and light probe: the sphere held in a disc
// that touches the four edges of one picture (face 0 of the source). These
// kinds are sources only, so each is a lookup: direction in, colour out.
// Directions outside the disc give black.
#pragma once

#include "../panorama.h"

void sample_mirror_ball(const FaceSet& source, int width, int height, int channels, double theta,
                        double phi, Sample& sample);
void sample_mirror_ball_closeup(const FaceSet& source, int width, int height, int channels,
                                double theta, double phi, Sample& sample);
void sample_light_probe(const FaceSet& source, int width, int height, int channels, double theta,
                        double phi, Sample& sample);
