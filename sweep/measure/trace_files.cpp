#include "measure/trace_files.h"

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <random>
#include <regex>
#include <system_error>

namespace sweep {

namespace fs = std::filesystem;

namespace {

// round<R>-point<P>-<warmup|run><N>[-rank<K>].trace.json
const std::regex& TraceNamePattern() {
    static const std::regex pattern(R"(round([0-9]{1,18})-point[0-9]+-(warmup|run)[0-9]+(-rank[0-9]+)?\.trace\.json)");
    return pattern;
}

// Whether the program will be able to write its traces in dir: a file of
// a name no trace has is made there and removed.
bool Writable(const std::string& dir, std::string* error) {
    std::random_device device;
    char name[64];
    std::snprintf(name, sizeof name, ".zuzuzavev-sweep-probe-%08x", static_cast<unsigned>(device()));
    const fs::path probe = fs::path(dir) / name;
    std::error_code code;
    if (fs::exists(fs::symlink_status(probe, code))) return true;  // not ours to try; the runs will tell
    const bool written = std::ofstream(probe).good();
    if (written) {
        fs::remove(probe, code);
    } else {
        *error = "--trace-dir " + dir + " cannot be written in";
    }
    return written;
}

}  // namespace

std::string TraceFolder::PathOf(const std::string& name) const { return (fs::path(path) / name).string(); }

bool TraceExists(const std::string& path) {
    std::error_code code;
    return fs::exists(fs::symlink_status(path, code));
}

std::string TraceName(int64_t round, size_t point, bool warmup, int64_t run, int64_t rank, bool parallel) {
    char name[160];
    std::snprintf(name, sizeof name, "round%lld-point%zu-%s%lld", static_cast<long long>(round), point,
                  warmup ? "warmup" : "run", static_cast<long long>(run));
    std::string text = name;
    if (parallel) {
        std::snprintf(name, sizeof name, "-rank%04lld", static_cast<long long>(rank));
        text += name;
    }
    return text + ".trace.json";
}

bool OpenTraceFolder(const std::string& keptDir, TraceFolder* folder, std::string* error) {
    std::error_code code;
    if (!keptDir.empty()) {
        folder->path = keptDir;
        folder->kept = true;
        // Under a launcher every rank makes it at once: making it is the one
        // step that cannot race, and what stands there after is looked at
        // once (a test before making it would see another rank's half done).
        if (fs::create_directory(keptDir, code)) return true;
        const std::error_code made = code;
        const fs::file_status state = fs::symlink_status(keptDir, code);
        if (fs::is_directory(state)) return Writable(keptDir, error);
        if (fs::is_symlink(state)) {
            *error = "--trace-dir " + keptDir + " is a symbolic link: give the folder itself";
        } else if (fs::exists(state)) {
            *error = "--trace-dir " + keptDir + " is not a folder";
        } else {
            *error = "--trace-dir " + keptDir + " cannot be made: " + made.message();
        }
        return false;
    }
    const fs::path base = fs::temp_directory_path(code);
    if (code) {
        *error = "no temporary folder for the traces: " + code.message();
        return false;
    }
    std::random_device device;
    // A name no folder has: create_directory makes it only when it is new.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "zuzuzavev-sweep-traces-%08x", static_cast<unsigned>(device()));
        const fs::path path = base / name;
        if (fs::create_directory(path, code)) {
            folder->path = path.string();
            folder->kept = false;
            return true;
        }
        if (code) break;
    }
    *error = "cannot make a folder for the traces in " + base.string() + (code ? ": " + code.message() : "");
    return false;
}

std::string TraceCollision(const TraceFolder& folder, int64_t firstRound) {
    if (!folder.kept) return std::string();
    std::error_code code;
    for (fs::directory_iterator entry(folder.path, code), end; !code && entry != end; entry.increment(code)) {
        const std::string name = entry->path().filename().string();
        std::smatch match;
        if (!std::regex_match(name, match, TraceNamePattern())) continue;
        if (std::stoll(match[1].str()) < firstRound) continue;
        return "--trace-dir " + folder.path + " already holds " + name +
               ", which this sweep's runs would write over: choose an empty folder, or move the traces away";
    }
    if (code) return "--trace-dir " + folder.path + " cannot be read: " + code.message();
    return std::string();
}

void DoneWithTrace(const TraceFolder& folder, const std::string& path) {
    if (folder.kept || path.empty()) return;
    std::error_code code;
    fs::remove(path, code);
}

void CloseTraceFolder(const TraceFolder& folder) {
    if (folder.kept || folder.path.empty()) return;
    std::error_code code;
    fs::remove_all(folder.path, code);
}

}  // namespace sweep
