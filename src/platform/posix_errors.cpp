#include "platform/posix_internal.h"

#ifndef _WIN32

#include <cerrno>

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

struct ErrnoMapping {
    int errnoValue;
    DWORD code;
};

// The one table of errno values and the codes they become: every value that
// open, pread/pwrite, preadv/pwritev, flock, ftruncate, fstat, fcntl,
// posix_fadvise, close, mmap, munmap, mprotect and madvise can return, each
// with the Windows code for the same cause.
constexpr ErrnoMapping kErrnoTable[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},  // open sharpens it to 3 for a missing directory
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},  // the platform's answer for a directory opened as a file
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EROFS, ERROR_WRITE_PROTECT},
    // A file or device the open can reach but cannot use as a file: the name
    // leads nowhere (ENXIO: a device without a driver, a socket) or to a
    // device the kernel does not have (ENODEV).
    {ENXIO, ERROR_BAD_UNIT},
    {ENODEV, ERROR_BAD_UNIT},
    {ENOMEDIUM, ERROR_NOT_READY},  // a removable drive with nothing in it
    // flock's answer for a file that another run holds; EAGAIN is the same
    // value, and a blocking descriptor gets it from no other call of ours.
    {EWOULDBLOCK, ERROR_SHARING_VIOLATION},
    // A program that is running from this file, opened for writing: the
    // platform refuses any file in use that way as a sharing violation.
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EBUSY, ERROR_BUSY},  // a block device that is mounted or held exclusively
    {EEXIST, ERROR_FILE_EXISTS},
    // No lock could be taken: the lock table is full, or this NFS mount has
    // no lock service.
    {ENOLCK, ERROR_LOCK_FAILED},
    // Not a file a positioned request can use: a pipe, a FIFO or a terminal.
    {ESPIPE, ERROR_SEEK_ON_DEVICE},
    {EPIPE, ERROR_BROKEN_PIPE},
    // The file system or the call lacks the operation.
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    // Only a socket without a peer gives this; it is not a file.
    {EDESTADDRREQ, ERROR_INVALID_FUNCTION},
    // EINVAL is also what an O_DIRECT open of a regular file gets on a file
    // system that cannot do direct I/O; open answers 5 for a directory.
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},  // the user's quota is used up: full, for this user
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},  // symbolic links in a loop, or too many of them
    {EFBIG, ERROR_FILE_TOO_LARGE},
    // A size or offset beyond what the call can represent: too large.
    {EOVERFLOW, ERROR_FILE_TOO_LARGE},
    {EFAULT, ERROR_INVALID_ADDRESS},
    {EIO, ERROR_IO_DEVICE},
    {EREMOTEIO, ERROR_IO_DEVICE},  // the I/O error of a remote device
    // A handle on a network file system that the server no longer knows:
    // the file was changed under it.
    {ESTALE, ERROR_FILE_INVALID},
    // The server or device did not answer in time; the platform reports its
    // own I/O timeouts with this code.
    {ETIMEDOUT, ERROR_SEM_TIMEOUT},
    {EUCLEAN, ERROR_FILE_CORRUPT},  // the file system found itself damaged
    // Every call of ours retries an interrupted call; should one ever get
    // through, the request was abandoned, not failed.
    {EINTR, ERROR_OPERATION_ABORTED},
};

}  // namespace

DWORD ErrorCodeFromErrno(int errnoValue) {
    for (const ErrnoMapping& mapping : kErrnoTable) {
        if (mapping.errnoValue == errnoValue) return mapping.code;
    }
    return ERROR_GEN_FAILURE;
}

BOOL FailWith(DWORD code) {
    lastError = code;
    return FALSE;
}

BOOL FailWithErrno() { return FailWith(ErrorCodeFromErrno(errno)); }

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }

#endif
