#include "output/new_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sweep {

bool MakeNewFile(const std::string& path) {
    const int made = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (made < 0) return false;
    close(made);
    return true;
}

const bool kOpenFilesCanBeReplaced = true;

std::FILE* OpenToAppend(const std::string& path) { return std::fopen(path.c_str(), "ab"); }

namespace {

// Whether the open descriptor is the file at path: the same device and inode.
bool IsDescriptorOf(int descriptor, const std::string& path) {
    struct stat opened;
    struct stat named;
    return fstat(descriptor, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

bool IsFileAt(std::FILE* file, const std::string& path) { return IsDescriptorOf(fileno(file), path); }

bool IsStandardOutputFile(const std::string& path) { return IsDescriptorOf(STDOUT_FILENO, path); }

// flock, not fcntl's locks: those belong to the process and go at the
// first close of any descriptor of the file, a read of the CSV among them.
bool HoldFile(std::FILE* file) { return flock(fileno(file), LOCK_EX | LOCK_NB) == 0; }

}  // namespace sweep
