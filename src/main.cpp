#include <cstdio>

#include "command_line.h"
#include "platform/platform.h"

int main(int argc, char* argv[]) {
#ifndef _WIN32
    // Before anything is printed or opened: a closed standard output would
    // otherwise become the data file, and the report would be written into it.
    if (!KeepStandardDescriptorsOpen()) {
        printf("ERROR: A standard input, output or error descriptor is closed and /dev/null "
               "cannot be opened in its place.\n");
        return 0;
    }
#endif
    return RunZuzuzavev(argc, argv);
}
