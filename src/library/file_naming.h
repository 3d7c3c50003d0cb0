// How the names the caller gives become the names of a panorama's files:
// a base with or without its format's extension ("room", "room.jpg",
// "ROOM.JPG"), the kind's suffixes added in between.
#pragma once

// Declared with the other calls a front end makes about files.
#include "omniremap/files.h"
