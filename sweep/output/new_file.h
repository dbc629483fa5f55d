// Making a file that did not exist, never opening one that does, and
// holding a file the sweep appends to, so that no other sweep writes it at
// the same time: the platform differences of the outputs (C's fopen "x" is
// not honoured by every runtime the Windows build may use). One file per
// platform: new_file_posix.cpp (open with O_EXCL; flock), new_file_windows.cpp
// (_open with _O_EXCL; LockFileEx).
#pragma once

#include <cstdio>
#include <string>

namespace sweep {

// Makes path as a new empty file; false when it cannot, with errno set
// (EEXIST when a file of that name is there).
bool MakeNewFile(const std::string& path);

// Takes this process's hold on the open file for as long as it stays open:
// every sweep that appends to a file takes it first, so that two never
// write one file together. The hold only keeps other sweeps out: anyone
// may still read the file. False when another holds it, or the hold
// cannot be taken.
bool HoldFile(std::FILE* file);

}  // namespace sweep
