/*
 * Answers the platform questions on POSIX systems from gethostname, uname, /proc/self and terminal
 * calls. The file system of a path is found by resolving the path, or failing that its folder, to
 * a real absolute path. It then picks from /proc/self/mountinfo the longest mount point that
 * contains that path. When a call fails, each function falls back to a fixed name, an empty string
 * or 80 columns.
 */
#include "measure/system_info.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/utsname.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sweep {

std::string HostName() {
    char name[256] = {};
    // One byte is held back so the array, zeroed first, still ends in a terminator when
    // gethostname cuts the name short.
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

std::string OsDescription() {
    struct utsname names;
    if (uname(&names) != 0) return "POSIX";
    return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

namespace {

// The folder of path, made absolute, with links resolved.
std::string RealFolderOf(const std::string& path) {
    std::string folder = path;
    char resolved[PATH_MAX];
    // An existing path is resolved whole; otherwise its folder is: "data/t.bin" gives "data",
    // "/t.bin" gives "/", "t.bin" gives ".".
    if (realpath(path.c_str(), resolved) != nullptr) return resolved;
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
    if (realpath(folder.c_str(), resolved) != nullptr) return resolved;
    return std::string();
}

// A mount point in /proc/self/mountinfo escapes space, tab, newline and
// backslash as octal.
std::string Unescaped(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            // The three octal digits after the backslash become the one byte they spell, and the
            // loop then steps past them.
            plain += static_cast<char>(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

}  // namespace

std::string FileSystemOf(const std::string& path) {
    const std::string place = RealFolderOf(path);
    if (place.empty()) return std::string();
    std::ifstream mounts("/proc/self/mountinfo");
    std::string best;
    size_t bestLength = 0;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        // Fields are split on whitespace: the fifth is the mount point and the one after the lone
        // "-" separator is the type; lines lacking either are skipped.
        for (std::string word; fields >> word;) words.push_back(word);
        size_t dash = 0;
        while (dash < words.size() && words[dash] != "-") ++dash;
        if (words.size() < 5 || dash + 1 >= words.size()) continue;
        const std::string mountPoint = Unescaped(words[4]);
        // With place "/home/u/x" and mounts "/" and "/home", both hold it and "/home", the longer,
        // wins; the '/' test keeps "/data" from holding "/database".
        const bool holds = place == mountPoint || mountPoint == "/" ||
                           (place.compare(0, mountPoint.size(), mountPoint) == 0 && place[mountPoint.size()] == '/');
        if (holds && mountPoint.size() >= bestLength) {  // the last of equal mounts is the one in force
            best = words[dash + 1];
            bestLength = mountPoint.size();
        }
    }
    return best;
}

std::string DefaultProgramPath() {
    char self[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "zuzuzavev";
    std::string path(self, static_cast<size_t>(length));
    // The part up to and including the last '/' is kept, so the program is looked for in the
    // executable's own folder.
    return path.substr(0, path.rfind('/') + 1) + "zuzuzavev";
}

int64_t UnbufferedUnit() { return sysconf(_SC_PAGESIZE); }

bool ErrorIsTerminal() { return isatty(2) != 0; }

size_t OutputColumns() {
    winsize size{};
    // A real width is used only when standard output is a terminal that reports more than zero
    // columns.
    if (isatty(1) != 0 && ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace sweep
