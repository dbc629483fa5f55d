/*
 * Gives each test a fresh directory under the system's temporary path, removed with all it holds
 * afterwards, and helpers that write a file of a repeating byte pattern, read a file whole, and
 * check that a file is all zero bytes. SetUp must run first: PathOf joins names onto the dir it
 * sets.
 */
#include "temp_dir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

void TempDirTest::SetUp() {
    // Seeded from the steady clock, so runs started at different moments draw different names.
    std::mt19937_64 random(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("zuzuzavev-test-" + std::to_string(random()));
        std::error_code error;
        // A name that already exists gives false, so a clash draws another name; after 100 clashes
        // the test fails.
        if (std::filesystem::create_directory(path, error)) {
            dir = path.string();
            return;
        }
    }
    FAIL() << "no temporary directory could be made";
}

void TempDirTest::TearDown() {
    std::error_code ignored;
    // Owner permissions go back on first, so entries a test left read-only or unlistable can still
    // be removed.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir, ignored);
}

std::string TempDirTest::PathOf(const std::string& name) const { return dir + "/" + name; }

void WritePatternFile(const std::string& path, int64_t size, int seed) {
    std::string bytes(static_cast<size_t>(size), '\0');
    // Byte i is (7i + seed) mod 256; with seed 0 that is 0, 7, 14, ..., 252, then 3.
    for (int64_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((i * 7 + seed) & 0xFF);
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadWholeFile(const std::string& path) {
    // In one piece through the stream's buffer: a character at a time took
    // seconds for the larger test files in the unoptimised sanitized build.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool IsZeroFile(const std::string& path, int64_t size) {
    const std::string content = ReadWholeFile(path);
    // A file of the wrong length fails on size before any byte is looked at.
    return content.size() == static_cast<size_t>(size) &&
           content.find_first_not_of('\0') == std::string::npos;
}
