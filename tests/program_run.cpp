// The built program run from the tests on real files.
#include "program_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

namespace {

// Run checks that the output begins with this banner and strips it; sizeof minus one leaves out
// the terminating null.
const char kBanner[] = "KOV I/O Test Utility: v2.0\n\n";

#ifdef _WIN32
// On Windows the pipe is opened in binary mode, so CRLF line ends arrive as written and are
// collapsed to LF later.
FILE* OpenPipe(const std::string& command) { return _popen(command.c_str(), "rb"); }
int ClosePipe(FILE* pipe) { return _pclose(pipe); }
#else
FILE* OpenPipe(const std::string& command) { return popen(command.c_str(), "r"); }
int ClosePipe(FILE* pipe) { return pclose(pipe); }
#endif

}  // namespace

#ifdef _WIN32
// The tests' arguments hold no double quotes.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Under Wine the Linux root is drive Z:.
std::string ProgramPath() {
    std::string path = ZUZUZAVEV_PROGRAM;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// /d lets cd switch the drive as well as the directory.
std::string ChangeDirectory(const std::string& dir) { return "cd /d " + Quoted(dir); }
#else
// Each embedded single quote closes the quoting, adds an escaped quote and reopens it, so it's
// becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string ProgramPath() { return ZUZUZAVEV_PROGRAM; }
std::string ChangeDirectory(const std::string& dir) { return "cd " + Quoted(dir); }
#endif

// Line ends are collapsed first so the patterns below match; a timing value is masked only when it
// has exactly six decimals.
std::string Normalized(const std::string& output, std::vector<int>* pages) {
    std::string text = std::regex_replace(output, std::regex("\r\n"), "\n");
    text = std::regex_replace(text, std::regex("Throughput: [0-9]+\\.[0-9]{6} MB/Sec\\."),
                              "Throughput: # MB/Sec.");
    text = std::regex_replace(text, std::regex("Elapsed time: [0-9]+\\.[0-9]{6} Secs"),
                              "Elapsed time: # Secs");
    if (pages != nullptr) {
        const std::regex pageLine("Page Number ([0-9]+) will be read\\.");
        // Page numbers are collected in output order before they are masked.
        for (std::sregex_iterator it(text.begin(), text.end(), pageLine), end; it != end; ++it) {
            pages->push_back(std::stoi((*it)[1]));
        }
        text = std::regex_replace(text, std::regex("Page Number [0-9]+ will"), "Page Number # will");
    }
    return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string EndToEndTest::Run(const std::vector<std::string>& arguments, const std::string& prefix,
                             std::string* errors) {
    // The program starts only if the cd succeeds, so relative file arguments resolve in the test's
    // directory; prefix is placed right before the quoted program path.
    std::string command = ChangeDirectory(dir) + " && " + prefix + Quoted(ProgramPath());
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    // Only standard error goes to a file, keeping standard output on the pipe; the file is read
    // back and removed after the pipe closes.
    command += " 2>" + Quoted(PathOf(".stderr"));
    FILE* pipe = OpenPipe(command);
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
    // Closing the pipe waits for the program to exit and returns its status, which must be zero.
    const int status = ClosePipe(pipe);
    EXPECT_EQ(status, 0) << command;
    if (errors != nullptr) {
        *errors = std::regex_replace(ReadWholeFile(PathOf(".stderr")), std::regex("\r\n"), "\n");
    } else {
        EXPECT_EQ(ReadWholeFile(PathOf(".stderr")), "");
    }
    std::filesystem::remove(PathOf(".stderr"));
    output = std::regex_replace(output, std::regex("\r\n"), "\n");
    EXPECT_EQ(output.substr(0, sizeof(kBanner) - 1), kBanner);
    // min keeps the start position within the output, so output shorter than the banner yields an
    // empty string instead of throwing.
    return output.substr(std::min(output.size(), sizeof(kBanner) - 1));
}
