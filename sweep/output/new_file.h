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

// Opens the regular file at path to append to, shared so that it can be
// renamed (and replaced) while open, as it is when a new CSV takes the
// place of another; null when it cannot, with errno set.
std::FILE* OpenToAppend(const std::string& path);

// Whether a file may be renamed over while this process has it open: on
// POSIX it may; on Windows its name stays taken until its last handle is
// closed, so the file a new one replaces must be let go first (whoever
// opens it meanwhile then keeps the rename from replacing it).
extern const bool kOpenFilesCanBeReplaced;

// Whether the open file is the one at path now (not one renamed away from
// it, or replaced).
bool IsFileAt(std::FILE* file, const std::string& path);

// Whether path is the file the sweep's standard output goes to, by another
// name (/dev/stdout, /proc/self/fd/1, the file it was redirected to).
bool IsStandardOutputFile(const std::string& path);

// Takes this process's hold on the open file for as long as it stays open:
// every sweep that appends to a file takes it first, so that two never
// write one file together. The hold only keeps other sweeps out: anyone
// may still read the file. False when another holds it, or the hold
// cannot be taken.
bool HoldFile(std::FILE* file);

}  // namespace sweep
