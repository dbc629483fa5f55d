#include "output/new_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace sweep {

bool MakeNewFile(const std::string& path) {
    const int made = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (made < 0) return false;
    _close(made);
    return true;
}

}  // namespace sweep
