#include "output/new_file.h"

#include <cerrno>
#include <cstdint>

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

const bool kOpenFilesCanBeReplaced = false;

std::FILE* OpenToAppend(const std::string& path) {
    const HANDLE handle = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = GetLastError() == ERROR_FILE_NOT_FOUND ? ENOENT : EACCES;
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "ab");
    if (file == nullptr) _close(descriptor);
    return file;
}

namespace {

// Whether the open handle is the file at path: the same volume and index.
bool IsHandleOf(HANDLE handle, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION open{};
    BY_HANDLE_FILE_INFORMATION named{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &open)) return false;
    const HANDLE other = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(other, &named) != 0;
    CloseHandle(other);
    return known && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
}

}  // namespace

bool IsFileAt(std::FILE* file, const std::string& path) {
    return IsHandleOf(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), path);
}

bool IsStandardOutputFile(const std::string& path) { return IsHandleOf(GetStdHandle(STD_OUTPUT_HANDLE), path); }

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
