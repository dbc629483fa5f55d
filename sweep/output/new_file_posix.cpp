#include "output/new_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sweep {

bool MakeNewFile(const std::string& path) {
    const int made = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (made < 0) return false;
    close(made);
    return true;
}

// flock, not fcntl's locks: those belong to the process and go at the
// first close of any descriptor of the file, a read of the CSV among them.
bool HoldFile(std::FILE* file) { return flock(fileno(file), LOCK_EX | LOCK_NB) == 0; }

}  // namespace sweep
