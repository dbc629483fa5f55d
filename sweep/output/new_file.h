// Making a file that did not exist, never opening one that does: the one
// platform difference of the outputs (C's fopen "x" is not honoured by
// every runtime the Windows build may use). One file per platform:
// new_file_posix.cpp (open with O_EXCL), new_file_windows.cpp (_open with
// _O_EXCL).
#pragma once

#include <string>

namespace sweep {

// Makes path as a new empty file; false when it cannot, with errno set
// (EEXIST when a file of that name is there).
bool MakeNewFile(const std::string& path);

}  // namespace sweep
