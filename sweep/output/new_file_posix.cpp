#include "output/new_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace sweep {

bool MakeNewFile(const std::string& path) {
    const int made = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (made < 0) return false;
    close(made);
    return true;
}

}  // namespace sweep
