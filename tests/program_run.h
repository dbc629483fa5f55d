// The built program run from the tests on real files: its command line,
// its standard output with the report's numbers masked, and the fixture
// that runs it in a test's own directory.
#pragma once

#include <string>
#include <vector>

#include "temp_dir.h"

// text quoted as one argument of the shell that runs the program.
std::string Quoted(const std::string& text);

// The build's path of the program, as the running system sees it.
std::string ProgramPath();

// The shell's command that makes dir the working directory.
std::string ChangeDirectory(const std::string& dir);

// The report's numbers become '#', and page numbers of random runs '#'
// too, after they are collected into pages.
std::string Normalized(const std::string& output, std::vector<int>* pages = nullptr);

bool EndsWith(const std::string& text, const std::string& end);

constexpr char kReport[] = "Read Throughput: # MB/Sec.\nElapsed time: # Secs\n";
constexpr char kWriteReport[] = "Write Throughput: # MB/Sec.\nElapsed time: # Secs\n";

class EndToEndTest : public TempDirTest {
protected:
    // Runs the program in the test's directory, the command preceded by
    // prefix; returns its standard output after the banner, and checks the
    // banner and the exit status. Its standard error goes to errors when
    // given, and must otherwise be empty.
    std::string Run(const std::vector<std::string>& arguments, const std::string& prefix = "",
                    std::string* errors = nullptr);
};
