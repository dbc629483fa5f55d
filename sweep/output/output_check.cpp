#include "output/output_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace sweep {

bool CanWriteOutput(const std::string& option, const std::string& path, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code failure;
    const fs::path file(path);
    const fs::file_status state = fs::status(file, failure);
    if (fs::is_directory(state)) {
        *error = option + ": " + path + " is a folder, not a file";
        return false;
    }
    const bool existed = fs::exists(state);
    if (!existed) {
        // The folder's own faults, said plainly rather than as the open's.
        const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
        const fs::file_status folderState = fs::status(folder, failure);
        if (!fs::exists(folderState)) {
            *error = option + ": cannot write " + path + ": the folder " + folder.string() + " does not exist";
            return false;
        }
        if (!fs::is_directory(folderState)) {
            *error = option + ": cannot write " + path + ": " + folder.string() + " is not a folder";
            return false;
        }
    }
    // Appending changes nothing of a file that is there.
    std::FILE* opened = std::fopen(path.c_str(), "ab");
    if (opened == nullptr) {
        *error = option + ": cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(opened);
    if (!existed && !fs::remove(file, failure)) {
        *error = option + ": cannot remove " + path + " again after checking it: " + failure.message();
        return false;
    }
    return true;
}

}  // namespace sweep
