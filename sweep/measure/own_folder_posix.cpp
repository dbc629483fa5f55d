#include "measure/own_folder.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sweep {

bool MakeOwnFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0) return false;
    // The umask may take rights away, never add them; chmod makes sure no
    // other bit came from an unusual default of the file system.
    return chmod(path.c_str(), 0700) == 0;
}

bool MoveToNewName(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // A file system without the no-replace rename: a hard link fails on
    // any name that is taken, and the old name goes once the new is there.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

}  // namespace sweep
