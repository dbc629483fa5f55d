// The one place that decides whether a path may take one of the sweep's
// outputs, and that writes an output whole: checked before anything runs,
// so that a sweep never measures for an hour to find that it cannot keep
// the results, and never writes over one of its own inputs, another output,
// a device or a folder. Knows nothing of runs or options: it is given
// paths with the names the user knows them by.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace sweep {

// A path with what the user calls it: "--csv", "FILE", "--program"...
struct NamedPath {
    std::string name;
    std::string path;
    bool folder = false;  // an output folder (--trace-dir), not a file
};

// "-", or the file standard output goes to by another name (/dev/stdout):
// standard output, for the outputs that allow it.
bool IsStandardOutput(const std::string& path);

// Whether a and b are the same file: the same device and inode (a link or
// another spelling of the path), or, when neither exists yet, the same path
// once resolved.
bool SameFile(const std::string& a, const std::string& b);

// Whether path can take an output file of the sweep; when not, error says
// why, naming the option. A file that exists must be a regular file (never
// opened when not: a FIFO would block) that may not be run (a program),
// and is opened for appending and left as it was. The temporary file the output will be written through is
// made where it will be made, under a name as long, and removed again: a
// folder this user cannot make a file in, or a name too long for the file
// system, is found now rather than after the runs. The check leaves
// nothing behind.
bool CanWriteOutput(const std::string& option, const std::string& path, std::string* error);

// Whether path can take an output folder of the sweep: a folder (not a
// link to one, which whoever can write beside it could turn elsewhere)
// that a file can be made in, or a new one its parent can take. When not,
// error says why, naming the option. Whatever the check makes, it removes.
bool CanUseOutputFolder(const std::string& option, const std::string& path, std::string* error);

// The first reason the outputs cannot be written, empty when none: one
// that CanWriteOutput (CanUseOutputFolder for a folder) refuses, one that
// is the same file as an input or as another output, or one inside an
// output folder (whose files are the sweep's own, named by its rows). "-"
// is standard output, which one output alone may take.
std::string OutputsProblem(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& inputs);

// Writes text to path whole: to a new temporary file in the same folder,
// renamed over path (or over the file a link at path points to) once
// written. On failure only the temporary file is removed, and path is as
// it was. "-" writes to standard output. False with the reason.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error);

// A new file beside path (MakeTemporaryBeside) that holds text, whole;
// its name, or empty after saying why in error (nothing is left).
std::string WriteTemporaryBeside(const std::string& path, const std::string& text, std::string* error);

// A new empty file beside path, under a name no file had and always as
// long (path.NNNNNN.tmp); its name, or empty after saying why in error.
std::string MakeTemporaryBeside(const std::string& path, std::string* error);

// The path a rename should replace for path: the file a link points to.
std::string ReplaceablePath(const std::string& path);

// A file that rows are appended to as runs end (the CSV of the runs), which
// always ends on a whole row: each Append is one write, and one that fails
// (a full disk) is cut back to where the file ended before it. Writing the
// whole file anew through a temporary file for every row, as the other
// outputs are written, would cost time in the square of its rows and need
// room for a second copy on the very disk that is full; cutting back
// removes only the bytes this Append itself added, so nothing that was in
// the file before is lost.
class RowsFile {
public:
    RowsFile() = default;
    RowsFile(const RowsFile&) = delete;
    RowsFile& operator=(const RowsFile&) = delete;
    RowsFile(RowsFile&& other) noexcept { *this = std::move(other); }
    RowsFile& operator=(RowsFile&& other) noexcept;
    ~RowsFile();
    // Opens path, which is there, to append to (the file a link at path
    // points to), and holds it (HoldFile) while open; false with the reason,
    // HeldElsewhere() telling whether another sweep is writing it, or put
    // another file in its place meanwhile.
    bool Open(const std::string& path, std::string* error);
    // The open file was renamed to path (a new CSV put in its place while
    // held, so that no other sweep takes it in between): its name from now.
    void Renamed(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    bool HeldElsewhere() const { return heldElsewhere_; }
    // Its size in bytes once held, and after its last whole row.
    std::uintmax_t Bytes() const { return whole_; }
    // Lets the file go (the hold with it).
    void Close();
    // Appends text (whole rows) at the end; false with the reason when it
    // cannot, the file then as it was before and closed.
    bool Append(const std::string& text, std::string* error);

private:
    std::string path_;         // as given, for messages
    std::string target_;       // the file itself
    std::FILE* file_ = nullptr;
    std::uintmax_t whole_ = 0;  // its size after its last whole row
    bool heldElsewhere_ = false;
};

// The most bytes of an input the sweep reads whole (a CSV, a trace):
// 64 MiB, a CSV of the most runs the sweep reads of one (kMostCsvRuns) at
// about 260 bytes a row. A larger file is refused before it is read, as
// what is made of it would take the sweep's memory several times over.
constexpr std::uintmax_t kMostInputBytes = std::uintmax_t{64} << 20;

// The most bytes of a sweep's JSON the sweep reads (report): it lists
// every run with all its columns, at about twice a CSV row's bytes.
constexpr std::uintmax_t kMostJsonBytes = 4 * kMostInputBytes;

// Reads a regular file whole; anything else (a FIFO, a device, a folder)
// is refused before it is opened, and so is a file of more than most
// bytes. False with the reason.
bool ReadInputFile(const std::string& path, std::string* text, std::string* error,
                   std::uintmax_t most = kMostInputBytes);

}  // namespace sweep
