/*
 * Manages the folders of a sweep's traces: an own folder made under a random name, either hidden
 * inside the kept --trace-dir or in the temporary folder. It names each run's trace, and checks
 * the kept folder for names this sweep's runs would write over. It also moves read traces into the
 * kept folder. The calls go OpenTraceFolder, then TraceCollision, then per run PathOf and
 * KeepTrace or DoneWithTrace, and last CloseTraceFolder and RemoveEmptyKeptFolder. TraceCollision
 * fills replaceable, and KeepTrace takes names out of it.
 */
#include "measure/trace_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <system_error>

#include "measure/own_folder.h"

namespace sweep {

namespace fs = std::filesystem;

namespace {

// round<R>-point<P>-<warmup|run><N>[-rank<K>].trace.json
const std::regex& TraceNamePattern() {
    // Group 1 captures the round, at most 18 digits so std::stoll always fits it; the rank part
    // takes any number of digits.
    static const std::regex pattern(R"(round([0-9]{1,18})-point[0-9]+-(warmup|run)[0-9]+(-rank[0-9]+)?\.trace\.json)");
    return pattern;
}

// Makes the sweep's own folder in base under a new name (hidden, and no
// trace's, in a kept folder); its path, or empty with errno set.
std::string MakeOwnFolderIn(const fs::path& base, const char* prefix) {
    // Up to 100 random names are tried; the loop goes on only while the failure is EEXIST, a name
    // already taken.
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        // With prefix "." the name starts ".zuzuzavev-sweep-traces-" and ends in eight hex digits,
        // so it is hidden and matches no trace pattern.
        std::snprintf(name, sizeof name, "%szuzuzavev-sweep-traces-%08x", prefix, static_cast<unsigned>(device()));
        const fs::path path = base / name;
        if (MakeOwnFolder(path.string())) return path.string();
        if (errno != EEXIST) break;
    }
    return std::string();
}

// keptDir made, or found a folder: made first, as the one step that cannot
// race when every rank of a launcher makes it at once, then what stands
// there looked at once (a look before making it would see another rank's
// half done). A link is refused: whoever can write beside it could point
// it anywhere between the check and the runs.
bool OpenKeptDir(const std::string& keptDir, bool* made, std::string* error) {
    std::error_code code;
    *made = fs::create_directory(keptDir, code);
    if (*made) return true;
    // The failure of making is kept because the status call below reuses code.
    const std::error_code failure = code;
    // symlink_status does not follow links, so a link to a folder is not a directory here and
    // falls through to the refusal.
    const fs::file_status state = fs::symlink_status(keptDir, code);
    if (fs::is_directory(state)) return true;
    if (fs::is_symlink(state)) {
        *error = "--trace-dir " + keptDir + " is a symbolic link: give the folder itself";
    } else if (fs::exists(state)) {
        *error = "--trace-dir " + keptDir + " is not a folder";
    } else {
        *error = "--trace-dir " + keptDir + " cannot be made: " + failure.message();
    }
    return false;
}

}  // namespace

std::string TraceFolder::PathOf(const std::string& name) const {
    // Without an own folder every path is empty.
    return path.empty() ? std::string() : (fs::path(path) / name).string();
}

bool TraceExists(const std::string& path) {
    std::error_code code;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // present.
    return fs::exists(fs::symlink_status(path, code));
}

std::string TraceName(int64_t round, size_t point, bool warmup, int64_t run, int64_t rank, bool parallel) {
    char name[160];
    // Round 3, point 2, run 1 gives "round3-point2-run1"; a warmup run gives
    // "round3-point2-warmup1".
    std::snprintf(name, sizeof name, "round%lld-point%zu-%s%lld", static_cast<long long>(round), point,
                  warmup ? "warmup" : "run", static_cast<long long>(run));
    std::string text = name;
    if (parallel) {
        // The rank is padded to four digits: rank 4 gives "-rank0004".
        std::snprintf(name, sizeof name, "-rank%04lld", static_cast<long long>(rank));
        text += name;
    }
    return text + ".trace.json";
}

bool OpenTraceFolder(const std::string& keptDir, TraceFolder* folder, std::string* error) {
    *folder = TraceFolder();
    if (!keptDir.empty()) {
        if (!OpenKeptDir(keptDir, &folder->madeKeptDir, error)) return false;
        folder->keptDir = keptDir;
        folder->kept = true;
        folder->path = MakeOwnFolderIn(keptDir, ".");
        if (!folder->path.empty()) return true;
        *error = "--trace-dir " + keptDir + " cannot be written in: " + std::strerror(errno);
        // The kept folder is removed again if this call made it, and the folder reset, so a
        // failure leaves nothing behind.
        RemoveEmptyKeptFolder(*folder);
        *folder = TraceFolder();
        return false;
    }
    std::error_code code;
    const fs::path base = fs::temp_directory_path(code);
    if (code) {
        *error = "no temporary folder for the traces: " + code.message();
        return false;
    }
    folder->path = MakeOwnFolderIn(base, "");
    if (!folder->path.empty()) return true;
    *error = "cannot make a folder for the traces in " + base.string() + ": " + std::strerror(errno);
    return false;
}

std::string TraceCollision(TraceFolder* folder, int64_t firstRound, bool resumed) {
    // Without a kept folder no trace is written where others could be.
    if (!folder->kept) return std::string();
    std::error_code code;
    // The iterator advances with an error code; a read error ends the loop and is reported after
    // it.
    for (fs::directory_iterator entry(folder->keptDir, code), end; !code && entry != end; entry.increment(code)) {
        const std::string name = entry->path().filename().string();
        std::smatch match;
        if (!std::regex_match(name, match, TraceNamePattern())) continue;
        const int64_t round = std::stoll(match[1].str());
        // Traces of rounds before firstRound are not written again and are left alone.
        if (round < firstRound) continue;
        // On resume, names from round firstRound are noted for KeepTrace instead of being refused.
        if (resumed && round == firstRound) {
            folder->replaceable.insert(name);
            continue;
        }
        return "--trace-dir " + folder->keptDir + " already holds " + name +
               ", which this sweep's runs would write over: choose an empty folder, or move the traces away";
    }
    if (code) return "--trace-dir " + folder->keptDir + " cannot be read: " + code.message();
    return std::string();
}

bool KeepTrace(TraceFolder* folder, const std::string& path, std::string* error) {
    const std::string name = fs::path(path).filename().string();
    const std::string kept = (fs::path(folder->keptDir) / name).string();
    std::error_code code;
    // erase returns how many names it took, so each noted name is replaced by rename once; a later
    // trace of the same name goes through MoveToNewName.
    if (folder->replaceable.erase(name) > 0) {
        // A rename takes the name itself: a link put there is replaced,
        // never followed.
        fs::rename(path, kept, code);
        if (!code) return true;
        *error = "cannot keep the trace " + name + " in --trace-dir " + folder->keptDir + ": " + code.message();
        return false;
    }
    if (MoveToNewName(path, kept)) return true;
    // EEXIST means a file of that name is already in the kept folder.
    if (errno == EEXIST) {
        *error = "--trace-dir " + folder->keptDir + " already holds " + name +
                 ", which this sweep did not write (is another sweep using the folder?): the run's trace is not "
                 "kept; give each sweep a --trace-dir of its own";
    } else {
        *error = "cannot keep the trace " + name + " in --trace-dir " + folder->keptDir + ": " + std::strerror(errno);
    }
    return false;
}

void DoneWithTrace(const TraceFolder& folder, const std::string& path) {
    // Nothing is removed when there is no own folder or no path.
    if (folder.path.empty() || path.empty()) return;
    std::error_code code;
    fs::remove(path, code);
}

void CloseTraceFolder(const TraceFolder& folder) {
    if (folder.path.empty()) return;
    std::error_code code;
    // remove_all takes the own folder and every trace left in it; errors are ignored.
    fs::remove_all(folder.path, code);
}

void RemoveEmptyKeptFolder(const TraceFolder& folder) {
    // Only a kept folder this sweep made itself is ever removed.
    if (!folder.madeKeptDir) return;
    // remove takes a folder only when it is empty.
    std::error_code code;
    fs::remove(folder.keptDir, code);
}

}  // namespace sweep
