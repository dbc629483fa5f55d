/*
 * Checks, before any run, that each path given for an output can take it, and writes outputs
 * either whole or row by row. OutputsProblem lets one output at most take standard output, then
 * for each output tests whether it lies inside an output folder, whether SameFile matches it to an
 * input or an earlier output, and last CanWriteOutput or CanUseOutputFolder. Those two probe by
 * making and removing a file with MakeTemporaryBeside, the same maker WriteWholeFile uses before
 * renaming over ReplaceablePath's target. RowsFile appends to a held file and cuts it back to its
 * last whole row when a write fails, and ReadInputFile reads a regular input up to a byte bound.
 */
#include "output/output_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <system_error>

#include "output/new_file.h"

namespace sweep {

namespace fs = std::filesystem;

namespace {

// What a path that exists but is not a regular file is, in the user's words.
std::string KindOf(const fs::file_status& state) {
    // Callers reach this only for a path that is there but is not what they need. The default arm
    // covers every other type the library reports, such as a link whose target is missing, or
    // unknown.
    switch (state.type()) {
        case fs::file_type::regular: return "a file";
        case fs::file_type::directory: return "a folder";
        case fs::file_type::block: return "a block device";
        case fs::file_type::character: return "a character device";
        case fs::file_type::fifo: return "a FIFO";
        case fs::file_type::socket: return "a socket";
        default: return "not a regular file";
    }
}

// An absolute, normalised spelling used to compare paths that do not exist yet. weakly_canonical
// resolves the leading part that exists and keeps the rest as written, so "x/../a.csv" and "a.csv"
// in the working folder come out alike; when failure is set, path comes back as given.
std::string Resolved(const std::string& path) {
    std::error_code failure;
    const fs::path whole = fs::weakly_canonical(fs::absolute(path, failure), failure);
    return failure ? path : whole.lexically_normal().string();
}

}  // namespace

// Any non-empty path other than "-" is left to IsStandardOutputFile, which is never asked about an
// empty path.
bool IsStandardOutput(const std::string& path) { return path == "-" || (!path.empty() && IsStandardOutputFile(path)); }

// When both paths exist, fs::equivalent compares the files themselves. When exactly one exists
// they cannot be one file, so the answer is false. When neither exists, the resolved spellings
// decide. An empty path matches nothing, so an output that was not given never clashes with
// anything.
bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code failure;
    const bool aExists = fs::exists(a, failure);
    const bool bExists = fs::exists(b, failure);
    if (aExists && bExists) return fs::equivalent(a, b, failure) && !failure;
    return !aExists && !bExists && Resolved(a) == Resolved(b);
}

namespace {

// Why a new output at path cannot be made in its folder, said plainly
// rather than as the making's fault; empty when the folder is there.
std::string ParentProblem(const std::string& option, const std::string& path) {
    const fs::path file(path);
    // A bare name such as "out.csv" has an empty parent, so the working folder "." is checked in
    // its place.
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::error_code failure;
    const fs::file_status folderState = fs::status(folder, failure);
    if (!fs::exists(folderState)) {
        return option + ": cannot write " + path + ": the folder " + folder.string() + " does not exist";
    }
    if (!fs::is_directory(folderState)) return option + ": cannot write " + path + ": " + folder.string() + " is not a folder";
    return std::string();
}

}  // namespace

bool CanWriteOutput(const std::string& option, const std::string& path, std::string* error) {
    std::error_code failure;
    const fs::path file(path);
    // status follows links, so a link to a regular file is judged by its target, and a link whose
    // target is missing reads as not existing; the next check tells that case apart.
    const fs::file_status state = fs::status(file, failure);
    if (fs::is_directory(state)) {
        *error = option + ": " + path + " is a folder, not a file";
        return false;
    }
    const bool existed = fs::exists(state);
    // symlink_status is asked only when nothing was found, to catch a link whose target is
    // missing.
    if (!existed && fs::is_symlink(fs::symlink_status(file, failure))) {
        // Written through, the link would leave an empty file at its
        // target after the check, and the rename of the whole file would
        // put a regular file in the link's place: neither is asked for.
        *error = option + ": " + path + " is a symbolic link to " + fs::read_symlink(file, failure).string() +
                 ", which does not exist: the sweep does not make a file through a link; give the path of the "
                 "file itself";
        return false;
    }
    if (existed && !fs::is_regular_file(state)) {
        *error = option + ": " + path + " is " + KindOf(state) + ", not a regular file: the sweep writes only files";
        return false;
    }
    // No output of the sweep is a program: one that may be run (the
    // program the runs ran, a tool) is never written over.
    const fs::perms run = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // Any one of the three execute bits is enough: mode 0644 passes, while 0744 and 0645 are
    // refused.
    if (existed && (state.permissions() & run) != fs::perms::none) {
        *error = option + ": " + path + " is a program (it may be run): the sweep writes no output over one; "
                 "choose another file";
        return false;
    }
    // Only a new file needs its folder checked; the folder of a file that exists is plainly there.
    if (!existed) {
        *error = ParentProblem(option, path);
        if (!error->empty()) return false;
    }
    if (existed) {
        // Appending changes nothing of a file that is there.
        std::FILE* opened = std::fopen(path.c_str(), "ab");
        if (opened == nullptr) {
            *error = option + ": cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        std::fclose(opened);
    }
    // The output is written through a temporary file beside it: one is
    // made where it will be, and removed.
    std::string why;
    // The probe goes beside the link's target, exactly where WriteWholeFile will make its
    // temporary file, so the folder and the length of the name are both tried.
    const std::string probe = MakeTemporaryBeside(ReplaceablePath(path), &why);
    if (probe.empty()) {
        *error = option + ": cannot write " + path + ": " + why;
        return false;
    }
    // remove reports false both when it fails and when nothing was there; either way the check
    // would not leave the folder as it found it.
    if (!fs::remove(probe, failure)) {
        *error = option + ": cannot remove " + probe + " again after checking " + path + ": " + failure.message();
        return false;
    }
    return true;
}

bool CanUseOutputFolder(const std::string& option, const std::string& path, std::string* error) {
    std::error_code failure;
    // symlink_status, not status, so a link is seen as a link even when it points to a folder.
    const fs::file_status state = fs::symlink_status(path, failure);
    if (fs::is_symlink(state)) {
        *error = option + ": " + path + " is a symbolic link (to " + fs::read_symlink(path, failure).string() +
                 "): give the folder itself";
        return false;
    }
    if (fs::exists(state) && !fs::is_directory(state)) {
        *error = option + ": " + path + " is " + KindOf(state) + ", not a folder";
        return false;
    }
    if (fs::is_directory(state)) {
        // A file can be made in it: one is, and removed.
        const std::string probe = MakeTemporaryBeside((fs::path(path) / ".zuzuzavev-sweep-probe").string(), error);
        if (probe.empty()) {
            *error = option + ": " + path + " cannot be written in: " + std::strerror(errno);
            return false;
        }
        fs::remove(probe, failure);
        return true;
    }
    *error = ParentProblem(option, path);
    if (!error->empty()) return false;
    // A missing folder whose parent is fine is made, to prove that it can be, and then removed
    // again so the check leaves nothing behind.
    if (!fs::create_directory(path, failure)) {
        *error = option + ": cannot make " + path + ": " + failure.message();
        return false;
    }
    fs::remove(path, failure);
    return true;
}

namespace {

// The output folder that path lies inside (at any depth, by any spelling or
// link), or null.
const NamedPath* FolderHolding(const std::string& path, const std::vector<NamedPath>& outputs) {
    // Walks the ancestors of path from its parent up to the root and asks SameFile of each against
    // every output folder, so a folder named through a link or another spelling is still caught.
    // For "/a/b/c.csv" it tries "/a/b", then "/a", then "/". The root is its own parent, which
    // ends the walk.
    std::error_code failure;
    const fs::path whole = fs::absolute(path, failure);
    // A path that cannot be made absolute is treated as lying in no folder.
    if (failure) return nullptr;
    for (const NamedPath& folder : outputs) {
        if (!folder.folder || folder.path.empty()) continue;
        for (fs::path up = whole.parent_path(); !up.empty(); up = up.parent_path()) {
            if (SameFile(up.string(), folder.path)) return &folder;
            if (up == up.parent_path()) break;
        }
    }
    return nullptr;
}

}  // namespace

// The first pass keeps the first output that takes standard output and refuses the second by name.
// The second pass checks each output in order: inside a folder, the same as an input, the same as
// an earlier output, then writable. The first problem found is returned at once, so the outputs
// after it are not probed.
std::string OutputsProblem(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& inputs) {
    const NamedPath* standardOutput = nullptr;
    for (const NamedPath& output : outputs) {
        if (!IsStandardOutput(output.path)) continue;
        if (standardOutput != nullptr) {
            return output.name + " " + output.path + ": standard output is already " + standardOutput->name +
                   "'s, and two outputs in one stream could be read as neither; give " + output.name + " a file";
        }
        standardOutput = &output;
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        const NamedPath& output = outputs[i];
        // An empty path is an output that was not asked for. Standard output needs no file checks.
        if (output.path.empty() || IsStandardOutput(output.path)) continue;
        // Only a file output is tested for lying inside an output folder; folder outputs are not
        // tested against one another this way.
        const NamedPath* folder = output.folder ? nullptr : FolderHolding(output.path, outputs);
        if (folder != nullptr) {
            return output.name + ": " + output.path + " lies inside " + folder->name + " " + folder->path +
                   ", whose files are the runs' own, named by the rows: choose a path outside it";
        }
        for (const NamedPath& input : inputs) {
            if (SameFile(output.path, input.path)) {
                return output.name + ": " + output.path + " is the same file as " + input.name + " " + input.path +
                       ": the sweep does not write over what it reads; choose another file";
            }
        }
        // Comparing only with earlier outputs reports each clashing pair once, under the later of
        // the two.
        for (size_t k = 0; k < i; ++k) {
            if (SameFile(output.path, outputs[k].path)) {
                return output.name + ": " + output.path + " is the same file as " + outputs[k].name + " " +
                       outputs[k].path + ": give each output a file of its own";
            }
        }
        std::string error;
        if (output.folder ? !CanUseOutputFolder(output.name, output.path, &error)
                          : !CanWriteOutput(output.name, output.path, &error)) {
            return error;
        }
    }
    return std::string();
}

// Only a path that is itself a link is resolved. canonical follows the whole chain of links to the
// final file and returns it absolute. A link whose target is missing makes canonical fail, and
// path is returned unchanged.
std::string ReplaceablePath(const std::string& path) {
    std::error_code failure;
    if (!fs::is_symlink(fs::symlink_status(path, failure))) return path;
    const fs::path target = fs::canonical(path, failure);
    return failure ? path : target.string();
}

// Names are path plus a six-digit number from random_device, zero-padded so every name is equally
// long: "r.csv" gives, for example, "r.csv.004217.tmp". A name already taken (EEXIST) is retried,
// up to 100 times; any other error ends the attempt at once.
std::string MakeTemporaryBeside(const std::string& path, std::string* error) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char number[8];
        // The modulo keeps the number within 0 to 999999, which with "%06u" fills exactly six
        // digits plus the terminator of the 8-byte buffer.
        std::snprintf(number, sizeof number, "%06u", static_cast<unsigned>(random() % 1000000));
        const std::string name = path + "." + number + ".tmp";
        if (MakeNewFile(name)) return name;
        if (errno != EEXIST) {
            *error = "cannot make a temporary file beside " + path + ": " + std::strerror(errno);
            return std::string();
        }
    }
    *error = "cannot make a temporary file beside " + path + ": every name tried is taken";
    return std::string();
}

std::string WriteTemporaryBeside(const std::string& path, const std::string& text, std::string* error) {
    const std::string temporary = MakeTemporaryBeside(path, error);
    if (temporary.empty()) return std::string();
    // The file made empty a moment ago is reopened to write into. Closing it before testing the
    // stream means a failure while the last buffer is flushed also counts as a failure.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (out) return temporary;
    std::error_code failure;
    // The part already written is removed, so a failure leaves nothing behind.
    fs::remove(temporary, failure);
    *error = "cannot write " + path + ": the disk may be full";
    return std::string();
}

bool WriteWholeFile(const std::string& path, const std::string& text, std::string* error) {
    // Standard output cannot be renamed over, so it is written and flushed directly.
    if (IsStandardOutput(path)) {
        std::cout << text << std::flush;
        if (std::cout) return true;
        *error = "cannot write to standard output";
        return false;
    }
    // The rename replaces the link's target rather than the link, so a link given as path stays a
    // link.
    const std::string target = ReplaceablePath(path);
    const std::string temporary = WriteTemporaryBeside(target, text, error);
    if (temporary.empty()) {
        *error += "; it is as it was";
        return false;
    }
    std::error_code failure;
    fs::rename(temporary, target, failure);
    if (failure) {
        *error = "cannot write " + path + ": " + failure.message() + "; it is as it was";
        fs::remove(temporary, failure);
        return false;
    }
    return true;
}

RowsFile::~RowsFile() { Close(); }

// The object is reset first, so a failed Open leaves it closed, with heldElsewhere_ speaking only
// of this attempt. The steps run in this order: check that a regular file is there (none is ever
// made), open it to append, take the hold, confirm that the held file is still the one at target_,
// then record its size.
bool RowsFile::Open(const std::string& path, std::string* error) {
    Close();
    path_ = path;
    target_ = ReplaceablePath(path);
    heldElsewhere_ = false;
    // Never made here, nor opened when not a regular file (a FIFO would
    // block the open).
    std::error_code failure;
    const fs::file_status state = fs::status(target_, failure);
    if (!fs::is_regular_file(state)) {
        *error = "cannot write " + path + ": " +
                 (failure ? failure.message() : fs::exists(state) ? "it is " + KindOf(state) : "it does not exist");
        return false;
    }
    file_ = OpenToAppend(target_);
    if (file_ == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // Close comes before heldElsewhere_ is set, because Close does not touch that flag.
    if (!HoldFile(file_)) {
        Close();
        heldElsewhere_ = true;
        *error = path + " is being written by another sweep, which holds it until it ends";
        return false;
    }
    // Held, but perhaps only after another sweep put a new file in its
    // place and let the old one go.
    if (!IsFileAt(file_, target_)) {
        Close();
        heldElsewhere_ = true;
        *error = path + " was put in place by another sweep while this one opened it";
        return false;
    }
    // Its size once held: what no other sweep adds to from here on.
    whole_ = fs::file_size(target_, failure);
    if (failure) {
        Close();
        *error = "cannot write " + path + ": " + failure.message();
        return false;
    }
    return true;
}

// Self-move changes nothing. Otherwise this object's own file is closed first, and other's file_
// is set to null so that other's destructor does not close the FILE now owned here. The move
// constructor relies on this operator, with members still at their defaults.
RowsFile& RowsFile::operator=(RowsFile&& other) noexcept {
    if (this == &other) return *this;
    Close();
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    file_ = other.file_;
    whole_ = other.whole_;
    heldElsewhere_ = other.heldElsewhere_;
    other.file_ = nullptr;
    return *this;
}

// Only the names change. file_ and whole_ stay as they are, since the open FILE stays with the
// file when it is renamed.
void RowsFile::Renamed(const std::string& path) {
    path_ = path;
    target_ = ReplaceablePath(path);
}

void RowsFile::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

// On success whole_ grows by the size of text: 1000 bytes plus a 260-byte row gives 1260. On
// failure the file is closed and resize_file cuts it back to whole_, dropping any part of this
// text that reached the disk.
bool RowsFile::Append(const std::string& text, std::string* error) {
    if (file_ == nullptr) {
        *error = "cannot write " + path_ + ": it is not open";
        return false;
    }
    // errno is cleared so that a short write which sets no errno leaves reason at 0 and adds no
    // strerror text. errno is then saved before fclose can change it.
    errno = 0;
    // The fflush right after each write makes a full disk show on the row that causes it, not on
    // some later row.
    const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
    if (written) {
        whole_ += text.size();
        return true;
    }
    const int reason = errno;
    std::fclose(file_);
    file_ = nullptr;
    std::error_code failure;
    fs::resize_file(target_, whole_, failure);
    *error = "cannot write " + path_ + (reason != 0 ? ": " + std::string(std::strerror(reason)) : std::string()) +
             (failure ? "; nor cut it back to its last whole row: " + failure.message()
                      : "; it ends on its last whole row");
    return false;
}

// status refuses anything that is not a regular file before it is opened. The size is taken first,
// then the file is read in 64 KiB pieces for as long as both the size and what has been read stay
// within most. With most at 64 MiB, a 70 MiB file is refused unread, and a 60 MiB file that grows
// to 66 MiB is read until the text passes 64 MiB, then refused.
bool ReadInputFile(const std::string& path, std::string* text, std::string* error, std::uintmax_t most) {
    std::error_code failure;
    const fs::file_status state = fs::status(path, failure);
    if (!fs::exists(state)) {
        *error = "cannot read " + path + ": it does not exist";
        return false;
    }
    if (!fs::is_regular_file(state)) {
        *error = "cannot read " + path + ": it is " + KindOf(state) + ", not a regular file";
        return false;
    }
    const std::uintmax_t size = fs::file_size(path, failure);
    std::ifstream in(path, std::ios::binary);
    if (failure || !in) {
        *error = "cannot read " + path + (failure ? ": " + failure.message() : std::string());
        return false;
    }
    // Read in pieces, up to one byte past the bound: a file that grew
    // after its size was taken is refused all the same.
    text->clear();
    if (size <= most) text->reserve(static_cast<size_t>(size));
    char piece[1 << 16];
    while (size <= most && text->size() <= most && in) {
        in.read(piece, sizeof piece);
        text->append(piece, static_cast<size_t>(in.gcount()));
    }
    const std::uintmax_t read = text->size();
    if (size > most || read > most) {
        // Cleared so the caller is never left holding part of a file.
        text->clear();
        char mib[32];
        // Bytes over 2^20 give MiB: 73400320 bytes shows as "70.0 MiB", and most >> 20 turns
        // 67108864 into 64.
        std::snprintf(mib, sizeof mib, "%.1f MiB", static_cast<double>(std::max(size, read)) / (1 << 20));
        *error = "cannot read " + path + ": it holds " + mib + " (" + std::to_string(std::max(size, read)) +
                 " bytes), more than the " + std::to_string(most >> 20) +
                 " MiB the sweep reads of an input; give a smaller file";
        return false;
    }
    // The final short read sets eof and fail, which are expected at the end; only bad marks a read
    // error.
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

}  // namespace sweep
