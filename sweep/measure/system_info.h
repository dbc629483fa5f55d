// What the sweep records about where it runs, and the few facts of the
// platform it plans with. One implementation per platform:
// system_info_posix.cpp, system_info_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sweep {

std::string HostName();

// The system's name, release and machine: "Linux 6.1.0-18-amd64 x86_64".
std::string OsDescription();

// The type of the file system that holds path (which need not exist yet:
// its folder counts): "ext4", "NTFS"; empty when it cannot be told.
std::string FileSystemOf(const std::string& path);

// The path of the program next to the running sweep executable.
std::string DefaultProgramPath();

// Page sizes of unbuffered I/O and of scatter/gather must be multiples of
// this (the system page).
int64_t UnbufferedUnit();

// Whether standard error is a terminal (progress then keeps one line up to
// date).
bool ErrorIsTerminal();

// The width of the terminal standard output writes to, in columns; 80 when
// it is not a terminal (help piped to a file or a pager is wrapped as for
// the narrowest common one).
size_t OutputColumns();

}  // namespace sweep
