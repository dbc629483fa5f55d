// A folder only this user can write in, and a file moved out of it under a
// name no file has: what keeps one sweep's traces from another user, and
// from another sweep, on every platform. One file per platform:
// own_folder_posix.cpp (mkdir with mode 0700; renameat2 with
// RENAME_NOREPLACE, or link and unlink where the file system lacks it),
// own_folder_windows.cpp (CreateDirectoryA with a list of rights that
// names the owner alone; MoveFileExA without MOVEFILE_REPLACE_EXISTING).
#pragma once

#include <string>

namespace sweep {

// Makes path as a new folder that only this user can write in or list;
// false when it cannot, with errno set (EEXIST when anything is there,
// a link too: it is never followed).
bool MakeOwnFolder(const std::string& path);

// Moves the file from to the path to, in the same file system, when
// nothing is at to: a file or a link there is never replaced nor written
// through. False when it cannot, with errno set (EEXIST when to is taken).
bool MoveToNewName(const std::string& from, const std::string& to);

}  // namespace sweep
