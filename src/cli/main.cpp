#include "command_line.h"

int main(int argc, char** argv) { return omniremap::omniremap_main(argc, argv); }
