#include "output/new_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <windows.h>

namespace sweep {

bool MakeNewFile(const std::string& path) {
    const int made = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (made < 0) return false;
    _close(made);
    return true;
}

// A lock on Windows keeps everyone from the bytes it covers, readers too:
// it covers one byte far past any end the file will reach, which every
// sweep asks for and no reader of the rows touches.
bool HoldFile(std::FILE* file) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED place{};
    place.Offset = 0xFFFFFFFEu;
    place.OffsetHigh = 0x7FFFFFFFu;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place) != 0;
}

}  // namespace sweep
