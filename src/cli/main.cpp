#include <cstdio>

#include "command_line.h"
#include "omniremap/files.h"

int main(int argc, char** argv)
{
    // An interrupted run leaves no temporary behind.
    omniremap::remove_temporaries_on_signals();
    int status = omniremap::omniremap_main(argc, argv);
    // What was printed must have reached standard output (not a full disk
    // or /dev/full) for the run to count as done.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("omniremap: cannot write to standard output\n", stderr);
        status = 1;
    }
    return status;
}
