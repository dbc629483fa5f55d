/*
 * Gives Windows versions of the folder and move calls, with each failure reported through an errno
 * mapped from the Windows error code, so callers test the same values as on POSIX.
 */
#include "measure/own_folder.h"

#include <cerrno>

#include <windows.h>
#include <sddl.h>

namespace sweep {

namespace {

// Only existence, access and not-found codes get their own errno; any other Windows error becomes
// EIO.
void SetErrno(DWORD error) {
    switch (error) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: errno = EEXIST; break;
        case ERROR_ACCESS_DENIED: errno = EACCES; break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
        default: errno = EIO; break;
    }
}

}  // namespace

bool MakeOwnFolder(const std::string& path) {
    // Protected from the parent's rights; full control for the owner, and
    // for what is made inside, alone.
    PSECURITY_DESCRIPTOR rights = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;FA;;;OW)", SDDL_REVISION_1, &rights,
                                                              nullptr)) {
        SetErrno(GetLastError());
        return false;
    }
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = rights;
    const BOOL made = CreateDirectoryA(path.c_str(), &attributes);
    // The error is taken before LocalFree, so that call cannot overwrite it.
    const DWORD error = GetLastError();
    LocalFree(rights);
    if (!made) SetErrno(error);
    return made != 0;
}

bool MoveToNewName(const std::string& from, const std::string& to) {
    // Flags 0 leave out MOVEFILE_REPLACE_EXISTING, so a taken target fails with EEXIST, and leave
    // out MOVEFILE_COPY_ALLOWED, so a move across volumes fails.
    if (MoveFileExA(from.c_str(), to.c_str(), 0)) return true;
    SetErrno(GetLastError());
    return false;
}

}  // namespace sweep
