#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "commands/cli.h"
#include "measure/process.h"

namespace {

// The status once standard output is flushed: a table, SVG or JSON that
// could not be written there (a full disk, a reader that left) is a
// failure, said on standard error.
int StatusAfterFlush(int status) {
    std::cout.flush();
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && std::cout && !std::ferror(stdout)) return status;
    // The reason is known only when this last flush is what failed.
    const int error = flushed ? 0 : errno;
    std::fprintf(stderr, "zuzuzavev-sweep: error: cannot write standard output%s%s; what was printed there is lost\n",
                 error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
    return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!sweep::GuardStandardStreams()) {
        std::fprintf(stderr, "zuzuzavev-sweep: error: a standard descriptor is closed and /dev/null cannot be opened on it\n");
        return 1;
    }
    return StatusAfterFlush(sweep::SweepMain(argc, argv));
}
