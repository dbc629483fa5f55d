// The built program on real files in a temporary directory. The two numbers
// of the report vary from run to run and are matched by pattern.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arguments.h"
#include "program_run.h"
#include "sanitize/address_sanitizer.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// With no arguments the program prints its usage notes. rfind with position 0 can only match at
// the very start, so this checks that the output begins with the notes' heading; one line in the
// middle and the ending are checked after it.
TEST_F(EndToEndTest, UsageNotes) {
    const std::string plain = Run({});
    EXPECT_EQ(plain.rfind("***** KOV I/O Test Utility Usage Notes *****\n\n", 0), 0u);
    EXPECT_NE(plain.find("            -seq or -ran - (-seq) koviotest will read sequentially from the specified file or\n"),
              std::string::npos);
    EXPECT_TRUE(EndsWith(plain, "      number of pages.\n\n"));
    // With "-futures" as the first argument the output repeats the plain notes byte for byte and
    // then appends the undocumented and future sections. The "x" after it adds no error of its
    // own.
    const std::string future = Run({"-futures", "x"});
    EXPECT_EQ(future.substr(0, plain.size()), plain);
    EXPECT_EQ(future.substr(plain.size()),
              "Undocumented option(s):\n"
              "   -debug - prints debug info.\n"
              "   -flags N - Value to use for the flags in the CreateFile API call\n\n"
              "Future:\n"
              "-sgiobest - find best (most efficent) values of page size, page number for given\n"
              "            file size.\n");
    // An option in the filename's place is refused before anything else. Option names are matched
    // with their case, so "-Debug" is unknown even though "-debug" is accepted in the tests below.
    EXPECT_EQ(Run({"-r"}), "*** ERROR: First argument MUST be filename.\n\n");
    EXPECT_EQ(Run({"f.dat", "-Debug"}), "*** ERROR: Option -Debug is invalid.\n\n");
}

TEST_F(EndToEndTest, SequentialReadOfTheDefaultFile) {
    // The pattern file is exactly the 1,048,576 bytes of the default file size, so every page is
    // read. With no mode and no sizes given, the three warnings come in this order, ahead of the
    // single header line.
    WritePatternFile(PathOf("test.dat"), 1048576);
    EXPECT_EQ(Normalized(Run({"test.dat"})),
              "WARNING: Neither -r, -w, nor -rw options were specified. Defaulting to READ mode.\n"
              "WARNING: Filesize option not specified. Defaulting to 1 MB file size.\n"
              "WARNING: Pagesize option not specified. Defaulting to 8K page size.\n"
              "Sequentially reading 1048576 bytes from file: test.dat with a 8192 page size.\n" +
                  std::string(kReport));
}

TEST_F(EndToEndTest, SequentialReadWithDebugLines) {
    WritePatternFile(PathOf("r.dat"), 32768);
    // 16 KiB of 4 KiB pages makes 4 pages, read at offsets 0, 4096, 8192 and 12288. The file holds
    // 32 KiB, so the run stops at the size asked for, not at the end of the file. -detailed_debug
    // also prints the lines that -debug gives.
    EXPECT_EQ(Normalized(Run({"r.dat", "-r", "-filesize", "16k", "-pagesize", "4k", "-detailed_debug"})),
              "DEBUG: Reading from File: r.dat\n"
              "DEBUG: Filesize is: 16384 or 16 KB\n"
              "DEBUG: Pagesize is: 4096 or 4 KB\n"
              "DEBUG: Number of pages to be read: 4\n"
              "Sequentially reading 16384 bytes from file: r.dat with a 4096 page size.\n"
              "DEBUG: flag: FILE_FLAG_SEQUENTIAL_SCAN present:\n"
              "DEBUG: Sequentially Reading 4096 bytes beginning with offset 0.\n"
              "DEBUG: Sequentially Reading 4096 bytes beginning with offset 4096.\n"
              "DEBUG: Sequentially Reading 4096 bytes beginning with offset 8192.\n"
              "DEBUG: Sequentially Reading 4096 bytes beginning with offset 12288.\n" +
                  std::string(kReport));
}

TEST_F(EndToEndTest, UnbufferedSequentialReadWaitsForEveryPage) {
    WritePatternFile(PathOf("u.dat"), 65536);
    struct Case {
        const char* pageSize;
        int pages;
    };
    // Each case reads the whole 64 KiB file. With 4 KiB pages that is 65536 / 4096 = 16 pending
    // lines; with one 64 KiB page it is a single line. The number of waits therefore follows the
    // page count.
    for (const Case& c : {Case{"4k", 16}, Case{"64k", 1}}) {
        const std::string output =
            Normalized(Run({"u.dat", "-unbuffered", "-filesize", "64k", "-pagesize", c.pageSize, "-debug"}));
        std::string expected =
            "DEBUG: flag: FILE_FLAG_OVERLAPPED present:\n"
            "DEBUG: flag: FILE_FLAG_NO_BUFFERING present:\n";
        for (int i = 0; i < c.pages; ++i) expected += "DEBUG: Pending I/O while sequentially reading file: u.dat\n";
        // Only the tail is compared, because the header comes before the flag lines. The expected
        // text also fixes the order of the flags: OVERLAPPED comes before NO_BUFFERING.
        EXPECT_TRUE(EndsWith(output, expected + kReport)) << output;
    }
}

TEST_F(EndToEndTest, ReadFailuresEndWithTheirLines) {
    std::filesystem::create_directory(PathOf("folder"));
    // With 8192 + 100 bytes the first page is whole and the second holds only 100 bytes. With 32
    // KiB asked, the third page, at offset 16384, begins past the end.
    WritePatternFile(PathOf("short.dat"), 8192 + 100);
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    };
    // These cases reach the open failure of every workload: a name that does not exist, a
    // directory, and a path under a directory that does not exist. Each output ends at the
    // failure, with no throughput lines. The scatter and gather cases use 2 pages of 8 KiB, 16,384
    // bytes a request, so 64 KiB gives the 4 iterations in the header.
    const std::vector<Case> cases = {
        {{"missing.dat", "-r", "-filesize", "8k"},
         "Sequentially reading 8192 bytes from file: missing.dat with a 8192 page size.\n"
         "ERROR: Unable to open file missing.dat for sequential reading.\n"
         "ERROR: Return code is: 2.\n"},
        {{"folder", "-r", "-filesize", "8k"},
         "Sequentially reading 8192 bytes from file: folder with a 8192 page size.\n"
         "ERROR: Unable to open file folder for sequential reading.\n"
         "ERROR: Return code is: 5.\n"},
        {{"short.dat", "-r", "-filesize", "32k"},  // the third page starts past the end
         "Sequentially reading 32768 bytes from file: short.dat with a 8192 page size.\n"
         "ERROR: An error was detected while sequentially reading 8192 bytes from file: short.dat\n"
         "       return code is: 38\n"},
        {{"missing.dat", "-r", "-ran", "-filesize", "8k"},
         "Random Reads: Reading 1 pages from file: missing.dat with a 8192 page size.\n"
         "ERROR: Unable to open file missing.dat for random reading.\n"
         "ERROR: Return code is: 2.\n"},
        {{"missing.dat", "-rw", "-filesize", "8k"},
         "Random Reads and Writes: Reading and Writing 1 pages to file: missing.dat with a 8192 page size.\n"
         "ERROR: Unable to open file missing.dat for random reading/writing.\n"
         "ERROR: Return code is: 2.\n"},
        {{"missing.dat", "-r", "-sgio", "-filesize", "64k", "-numpages", "2"},
         "Scatter Reading 2 pages - 4 iterations from file: missing.dat with a 8192 page size.\n"
         "ERROR: Unable to open file missing.dat for Scatter Reads.\n"
         "ERROR: Return code is: 2.\n"},
        {{"nodir/out.dat", "-w", "-filesize", "8k"},
         "Sequentially writing 8192 bytes to file: nodir/out.dat with a 8192 page size.\n"
         "ERROR: An error was detected while trying to open file: nodir/out.dat.\n"
         "       return code is: 3\n"},
        {{"nodir/out.dat", "-w", "-sgio", "-filesize", "64k", "-numpages", "2"},
         "Gather Writing 2 pages - 4 iterations to file: nodir/out.dat with a 8192 page size.\n"
         "ERROR: Unable to open file nodir/out.dat for Gather Writes.\n"
         "ERROR: Return code is: 3.\n"},
    };
    // Each case is taken by value, so appending "-pagesize 8k" changes only the copy and leaves
    // the table as written.
    for (Case c : cases) {
        c.arguments.insert(c.arguments.end(), {"-pagesize", "8k"});
        EXPECT_EQ(Run(c.arguments), c.output) << c.arguments[0];
    }
    // Neither the failed reads nor the failed -rw create the missing file. The short read leaves
    // short.dat at its 8,292 bytes.
    EXPECT_FALSE(std::filesystem::exists(PathOf("missing.dat")));
    EXPECT_EQ(std::filesystem::file_size(PathOf("short.dat")), 8192u + 100u);
}

TEST_F(EndToEndTest, SequentialWriteLeavesZeroPages) {
    // The file starts at 3 MiB, longer than the 1 MiB default run. The check at the end expects
    // exactly the run's 1,048,576 bytes, all of them zero.
    WritePatternFile(PathOf("w.dat"), 3 * 1048576);  // longer than the run: truncated
    // 1 MiB of 8 KiB pages gives the 128 pages in the debug line. Because -w is given, only the
    // file size and page size warnings remain.
    EXPECT_EQ(Normalized(Run({"w.dat", "-w", "-debug"})),
              "WARNING: Filesize option not specified. Defaulting to 1 MB file size.\n"
              "WARNING: Pagesize option not specified. Defaulting to 8K page size.\n"
              "DEBUG: Writing to File: w.dat\n"
              "DEBUG: Filesize is: 1048576 or 1024 KB\n"
              "DEBUG: Pagesize is: 8192 or 8 KB\n"
              "DEBUG: Number of pages to be written: 128\n"
              "Sequentially writing 1048576 bytes to file: w.dat with a 8192 page size.\n"
              "DEBUG: flag: FILE_FLAG_SEQUENTIAL_SCAN present:\n" +
                  std::string(kWriteReport));
    EXPECT_TRUE(IsZeroFile(PathOf("w.dat"), 1048576));
}

TEST_F(EndToEndTest, SequentialWriteFlagVariants) {
    struct Case {
        std::vector<std::string> options;
        std::string flagLine;
    };
    const std::vector<Case> cases = {
        {{"-writethru"}, "DEBUG: flag: FILE_FLAG_WRITE_THROUGH present:\n"},
        {{"-unbuffered"}, "DEBUG: flag: FILE_FLAG_NO_BUFFERING present:\n"},
        {{"-unbuffered", "-writethru"}, "DEBUG: flag: FILE_FLAG_NO_BUFFERING present:\n"},
        {{"-ran", "-numpages", "4"}, "DEBUG: flag: FILE_FLAG_SEQUENTIAL_SCAN present:\n"},
    };
    // Every case writes v.dat with the same 64 KiB of 4 KiB pages plus its own options, so only
    // the flag line differs. With both -unbuffered and -writethru only the NO_BUFFERING line is
    // printed. Adding -ran and -numpages still gives a plain sequential write with
    // SEQUENTIAL_SCAN.
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"v.dat", "-w", "-filesize", "64k", "-pagesize", "4k", "-debug"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const std::string output = Normalized(Run(arguments));
        EXPECT_TRUE(EndsWith(output, "Sequentially writing 65536 bytes to file: v.dat with a 4096 page size.\n" +
                                         c.flagLine + kWriteReport))
            << output;
        // Whatever the flags, each run leaves v.dat as 64 KiB of zeros.
        EXPECT_TRUE(IsZeroFile(PathOf("v.dat"), 65536));
    }
}

TEST_F(EndToEndTest, RandomReadVisitsAsManyPagesAsTheFileHas) {
    WritePatternFile(PathOf("r.dat"), 65536);
    // Without -unbuffered the header reads "Random Reads"; with it, "Read with History". The
    // per-page debug lines are the same in both.
    for (bool unbuffered : {false, true}) {
        std::vector<std::string> arguments = {"r.dat", "-r", "-ran", "-filesize", "64k", "-pagesize", "4k", "-debug"};
        if (unbuffered) arguments.push_back("-unbuffered");
        std::vector<int> pages;
        // Pages are chosen at random. Normalized is given &pages, the expected text puts "#" where
        // the "will be read" line's number stands, and the pending lines take their numbers from
        // pages, in order.
        const std::string output = Normalized(Run(arguments), &pages);
        std::string expected =
            "DEBUG: Reading from File: r.dat\n"
            "DEBUG: Filesize is: 65536 or 64 KB\n"
            "DEBUG: Pagesize is: 4096 or 4 KB\n"
            "DEBUG: Number of pages to be read: 16\n";
        expected += unbuffered ? "Read with History: Reading 16 pages from file: r.dat with a 4096 page size.\n"
                               : "Random Reads: Reading 16 pages from file: r.dat with a 4096 page size.\n";
        // The bound i < pages.size() keeps the loop inside the vector when fewer numbers were
        // found. The ASSERT below then reports the wrong count directly.
        for (size_t i = 0; i < 16 && i < pages.size(); ++i) {
            expected += "DEBUG: Page Number # will be read.\n";
            expected += "DEBUG: Pending I/O while randomly reading page " + std::to_string(pages[i]) + " from file: r.dat\n";
        }
        EXPECT_EQ(output, expected + kReport);
        ASSERT_EQ(pages.size(), 16u);
        // 64 KiB / 4 KiB gives 16 pages, numbered from 1, so every chosen page must lie in 1..16.
        // Only this range is checked, so a page may come up more than once.
        for (int page : pages) {
            EXPECT_GE(page, 1);
            EXPECT_LE(page, 16);
        }
    }
}

TEST_F(EndToEndTest, RandomReadDetailedDebug) {
    WritePatternFile(PathOf("r.dat"), 8192);
    // With one 8 KiB page the range is 1..1, so page 1 is the only choice and the whole output,
    // numbers included, can be matched exactly. -r given last still selects reads.
    EXPECT_EQ(Normalized(Run({"r.dat", "-ran", "-filesize", "8k", "-pagesize", "8k", "-detailed_debug", "-r"})),
              "DEBUG: Reading from File: r.dat\n"
              "DEBUG: Filesize is: 8192 or 8 KB\n"
              "DEBUG: Pagesize is: 8192 or 8 KB\n"
              "DEBUG: Number of pages to be read: 1\n"
              "DEBUG: Range Minimum Value 1.000000\n"
              "DEBUG: Range Maximum Value 1.000000\n"
              "DEBUG: Random() Maximum Value 32767.000000\n"
              "Random Reads: Reading 1 pages from file: r.dat with a 8192 page size.\n"
              "DEBUG: Page Number 1 will be read.\n"
              "DEBUG: Randomly reading page 1 from file: r.dat\n"
              "DEBUG: Pending I/O while randomly reading page 1 from file: r.dat\n" +
                  std::string(kReport));
}

TEST_F(EndToEndTest, RandomReadWriteLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        int64_t length;
        std::vector<std::string> options;
    };
    // "a short last page": 16 KiB of 4 KiB pages is 4 pages, and the fourth starts at 12288 and
    // holds 100 bytes. "shorter than the run": pages 2 to 16 start past the 4,096 bytes. "one
    // short page": its single page holds 100 bytes. -ran alongside -rw changes none of the checks.
    const std::vector<Case> cases = {
        {"whole pages", 65536, {"-filesize", "64k", "-pagesize", "4k"}},
        {"a short last page", 12288 + 100, {"-filesize", "16k", "-pagesize", "4k"}},
        {"shorter than the run", 4096, {"-filesize", "64k", "-pagesize", "4k"}},
        {"one short page", 100, {"-filesize", "4k", "-pagesize", "4k", "-ran"}},
    };
    for (const Case& c : cases) {
        // Each case writes rw.dat again at its own length and keeps a copy of its bytes, so the
        // comparison is against that case's starting file.
        WritePatternFile(PathOf("rw.dat"), c.length, 5);
        const std::string before = ReadWholeFile(PathOf("rw.dat"));
        std::vector<std::string> arguments = {"rw.dat", "-rw"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const std::string output = Normalized(Run(arguments));
        // The read-write workload must leave every byte and the length as it found them, whether
        // or not a page failed.
        EXPECT_EQ(ReadWholeFile(PathOf("rw.dat")), before) << c.name;
        // Because pages are chosen at random, whether a run meets a page past the end differs from
        // run to run. The test therefore accepts either ending instead of one fixed output.
        if (output.find("ERROR") != std::string::npos) {
            // Only a page that starts past the end can fail, with the end-of-file code.
            EXPECT_TRUE(EndsWith(output, "       return code is: 38\n")) << c.name << "\n" << output;
        } else {
            EXPECT_TRUE(EndsWith(output, "Read/Write Throughput: # MB/Sec.\nElapsed time: # Secs\n")) << output;
        }
    }
}

TEST_F(EndToEndTest, RandomReadWriteDebugLines) {
    WritePatternFile(PathOf("rw.dat"), 4096);
    // With -rw given, -sgio, -numpages 3, -unbuffered and -writethru print none of their lines. No
    // scatter sizing or flag lines appear. The output is the random read-write of the single 4 KiB
    // page: it is read, then written back.
    EXPECT_EQ(Normalized(Run({"rw.dat", "-rw", "-filesize", "4k", "-pagesize", "4k", "-detailed_debug",
                              "-sgio", "-numpages", "3", "-unbuffered", "-writethru"})),
              "DEBUG: Reading/Writing File: rw.dat\n"
              "DEBUG: Filesize is: 4096 or 4 KB\n"
              "DEBUG: Pagesize is: 4096 or 4 KB\n"
              "DEBUG: Number of pages to be read and written: 1\n"
              "Random Reads and Writes: Reading and Writing 1 pages to file: rw.dat with a 4096 page size.\n"
              "DEBUG: Range Minimum Value 1.000000\n"
              "DEBUG: Range Maximum Value 1.000000\n"
              "DEBUG: Random() Maximum Value 32767.000000\n"
              "DEBUG: Page Number 1 will be read.\n"
              "DEBUG: Updating page 1\n"
              "DEBUG: Randomly reading page 1 from file: rw.dat\n"
              "DEBUG: Pending I/O while randomly reading page 1 from file: rw.dat\n"
              "DEBUG: Page Number 1 will be written.\n"
              "DEBUG: Pending I/O for file: rw.dat\n"
              "Read/Write Throughput: # MB/Sec.\n"
              "Elapsed time: # Secs\n");
}

TEST_F(EndToEndTest, ScatterReadWithDebugLines) {
    // 120 KiB in calls of 5 pages of 8 KiB is 40,960 bytes a call, so 122880 / 40960 = 3
    // iterations, at offsets 0, 40960 and 81920. Each page spans 8192 / 4096 = 2 system pages, and
    // 5 pages need 10 buffers. -ran and -unbuffered leave the scatter output unchanged.
    WritePatternFile(PathOf("s.dat"), 122880 + 5000);  // longer than the run
    EXPECT_EQ(Normalized(Run({"s.dat", "-r", "-sgio", "-filesize", "120k", "-pagesize", "8k", "-numpages", "5",
                              "-detailed_debug", "-unbuffered", "-ran"})),
              "DEBUG: Reading from File: s.dat\n"
              "DEBUG: Filesize is: 122880 or 120 KB\n"
              "DEBUG: Pagesize is: 8192 or 8 KB\n"
              "DEBUG: Number of pages per Scatter Read call: 5\n"
              "DEBUG: Page size: 8192\n"
              "DEBUG: File size: 122880\n"
              "DEBUG: Bytes to read: 40960\n"
              "DEBUG: Number of iterations: 3\n"
              "DEBUG: System page size: 4096\n"
              "DEBUG: Number of SGIO buffers: 10\n"
              "DEBUG: Number of system pages: 2\n"
              "Scatter Reading 5 pages - 3 iterations from file: s.dat with a 8192 page size.\n"
              "DEBUG: Scatter Reading 5 pages beginning with offset 0.\n"
              "DEBUG: Scatter Reading 5 pages beginning with offset 40960.\n"
              "DEBUG: Scatter Reading 5 pages beginning with offset 81920.\n" +
                  std::string(kReport));
}

TEST_F(EndToEndTest, ScatterAndGatherOfMoreThanOneSystemCallOfPages) {
    // 500 pages of 16 KiB: 2,000 system pages per request.
    const std::vector<std::string> sizes = {"-filesize", "16000k", "-pagesize", "16k", "-numpages", "500"};
    std::vector<std::string> write = {"big.dat", "-w", "-sgio"};
    write.insert(write.end(), sizes.begin(), sizes.end());
    // The file starts at 20,000,000 bytes. After the gather write it must be exactly the run's
    // 16,384,000 bytes, all zero.
    WritePatternFile(PathOf("big.dat"), 20000000);
    EXPECT_EQ(Normalized(Run(write)),
              "Gather Writing 500 pages - 2 iterations to file: big.dat with a 16384 page size.\n" +
                  std::string(kWriteReport));
    EXPECT_TRUE(IsZeroFile(PathOf("big.dat"), 16384000));

    // No mode is given for the read back, so it defaults to reading with a warning. Because the
    // sizes are given, no other warnings appear.
    std::vector<std::string> read = {"big.dat", "-sgio"};
    read.insert(read.end(), sizes.begin(), sizes.end());
    EXPECT_EQ(Normalized(Run(read)),
              "WARNING: Neither -r, -w, nor -rw options were specified. Defaulting to READ mode.\n"
              "Scatter Reading 500 pages - 2 iterations from file: big.dat with a 16384 page size.\n" +
                  std::string(kReport));
}

TEST_F(EndToEndTest, GatherWriteWithDebugLines) {
    // With both -w and -r given, the run is a gather write. A 12 KiB page, one per call, makes
    // 12,288 bytes a call and 24576 / 12288 = 2 iterations. Each page covers 12288 / 4096 = 3
    // system pages, which gives the 3 buffers.
    EXPECT_EQ(Normalized(Run({"g.dat", "-w", "-r", "-sgio", "-filesize", "24k", "-pagesize", "12k", "-numpages",
                              "1", "-debug", "-writethru"})),
              "DEBUG: Reading from File: g.dat\n"
              "DEBUG: Filesize is: 24576 or 24 KB\n"
              "DEBUG: Pagesize is: 12288 or 12 KB\n"
              "DEBUG: Number of pages per Gather Write call: 1\n"
              "DEBUG: Page size: 12288\n"
              "DEBUG: File size: 24576\n"
              "DEBUG: Bytes to write: 12288\n"
              "DEBUG: Number of iterations: 2\n"
              "DEBUG: System page size: 4096\n"
              "DEBUG: Number of SGIO buffers: 3\n"
              "DEBUG: Number of system pages: 3\n"
              "Gather Writing 1 pages - 2 iterations to file: g.dat with a 12288 page size.\n" +
                  std::string(kWriteReport));
    EXPECT_TRUE(IsZeroFile(PathOf("g.dat"), 24576));
}

// A request that needs more system pages than the array lists fails with
// the platform's code; the buffers that only the array knew of are released
// at the null address, which the platform refuses (87).
TEST_F(EndToEndTest, PageSizesTheSegmentArrayCannotCoverFailTheRequest) {
    WritePatternFile(PathOf("s.dat"), 65536);
    const std::string code = "ERROR: Return code is: [0-9]+\\.\n";
    const std::string readFailed = "ERROR: An error occurred while reading pages for scatter reads\\.\n" + code;
    const std::string writeFailed = "ERROR: An error occurred while writing pages for gather writes\\.\n" + code;
    // "buffers?" lets the pattern accept both "buffer" and "buffers".
    const std::string scatterNull = "ERROR: Unable to free a scatter read buffers?\\.\nERROR: Return code is: 87\\.\n";
    const std::string gatherNull = "ERROR: Unable to free a gather writes buffers\\.\nERROR: Return code is: 87\\.\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string pattern;
    };
    // 2048-byte pages, 2 a call, make 4,096 bytes, and 8 KiB needs 2 iterations. 6144-byte pages,
    // 2 a call, make 12,288 bytes, and 12 KiB needs 1. Only the 2048-byte runs print the free
    // failure, twice, after the request fails.
    const std::vector<Case> cases = {
        {{"s.dat", "-sgio", "-r", "-pagesize", "2048", "-numpages", "2", "-filesize", "8k"},
         "Scatter Reading 2 pages - 2 iterations from file: s\\.dat with a 2048 page size\\.\n" + readFailed +
             scatterNull + scatterNull},
        {{"s.dat", "-sgio", "-r", "-pagesize", "6144", "-numpages", "2", "-filesize", "12k"},
         "Scatter Reading 2 pages - 1 iterations from file: s\\.dat with a 6144 page size\\.\n" + readFailed},
        {{"g.dat", "-sgio", "-w", "-pagesize", "2048", "-numpages", "2", "-filesize", "8k"},
         "Gather Writing 2 pages - 2 iterations to file: g\\.dat with a 2048 page size\\.\n" + writeFailed +
             gatherNull + gatherNull},
        {{"g.dat", "-sgio", "-w", "-pagesize", "6144", "-numpages", "2", "-filesize", "12k"},
         "Gather Writing 2 pages - 1 iterations to file: g\\.dat with a 6144 page size\\.\n" + writeFailed},
    };
    for (const Case& c : cases) {
        // regex_match must cover the whole output, so nothing may come before or after the
        // expected lines. The request's code is left as any number here.
        const std::string output = Run(c.arguments);
        EXPECT_TRUE(std::regex_match(output, std::regex(c.pattern))) << output;
    }
    // The failed scatter reads leave s.dat at its full 65,536 bytes.
    EXPECT_EQ(ReadWholeFile(PathOf("s.dat")).size(), 65536u);
}

#ifndef _WIN32
// The codes our platform layer gives: the request is refused before it
// starts, for the null entry that the byte count needs.
TEST_F(EndToEndTest, UncoveredSystemPagesAreRefusedWithNoAccess) {
    WritePatternFile(PathOf("s.dat"), 65536);
    // Here the codes are exact: 998 for the refused request, then 87 for each of the two frees.
    EXPECT_EQ(Run({"s.dat", "-sgio", "-r", "-pagesize", "2048", "-numpages", "2", "-filesize", "8k"}),
              "Scatter Reading 2 pages - 2 iterations from file: s.dat with a 2048 page size.\n"
              "ERROR: An error occurred while reading pages for scatter reads.\n"
              "ERROR: Return code is: 998.\n"
              "ERROR: Unable to free a scatter read buffers.\n"
              "ERROR: Return code is: 87.\n"
              "ERROR: Unable to free a scatter read buffers.\n"
              "ERROR: Return code is: 87.\n");
    EXPECT_EQ(Run({"g.dat", "-sgio", "-w", "-pagesize", "6144", "-numpages", "2", "-filesize", "12k"}),
              "Gather Writing 2 pages - 1 iterations to file: g.dat with a 6144 page size.\n"
              "ERROR: An error occurred while writing pages for gather writes.\n"
              "ERROR: Return code is: 998.\n");
}
#endif

TEST_F(EndToEndTest, ScatterGatherSizingRefusals) {
    // Every size is the default here: 500 pages of 8,192 bytes are 4,096,000 bytes a request, more
    // than the 1,048,576-byte file. The run is refused after the four warnings.
    EXPECT_EQ(Run({"s.dat", "-sgio"}),
              "WARNING: Neither -r, -w, nor -rw options were specified. Defaulting to READ mode.\n"
              "WARNING: Filesize option not specified. Defaulting to 1 MB file size.\n"
              "WARNING: Pagesize option not specified. Defaulting to 8K page size.\n"
              "WARNING: SGIO option specified but numpages option was not specified. Defaulting to 500 pages.\n"
              "ERROR: The product of the page size and number of pages is greater than the file size specified.\n");
    // 5 pages of 8,192 bytes make 40,960. 1,000,000 / 40,960 is about 24.4, not a whole number, so
    // the size is refused. Neither refused run creates s.dat, as the next check shows.
    EXPECT_EQ(Run({"s.dat", "-w", "-sgio", "-filesize", "1000000", "-pagesize", "8k", "-numpages", "5"}),
              "ERROR: The file size is NOT a multiple of the product of the page size and the number of pages.\n");
    EXPECT_FALSE(std::filesystem::exists(PathOf("s.dat")));
}

TEST_F(EndToEndTest, ReadsOfAnEmptyFileEndAtTheFirstRequest) {
    // The file has zero bytes, so every read workload's first request starts at the end and fails
    // at once with 38. The scatter case is 8 KiB / (2 × 4 KiB) = 1 iteration.
    WritePatternFile(PathOf("empty.dat"), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    };
    const std::vector<Case> cases = {
        {{"empty.dat", "-r", "-filesize", "8k", "-pagesize", "4k"},
         "Sequentially reading 8192 bytes from file: empty.dat with a 4096 page size.\n"
         "ERROR: An error was detected while sequentially reading 4096 bytes from file: empty.dat\n"
         "       return code is: 38\n"},
        {{"empty.dat", "-r", "-unbuffered", "-filesize", "8k", "-pagesize", "4k"},
         "Sequentially reading 8192 bytes from file: empty.dat with a 4096 page size.\n"
         "ERROR: An error was detected while sequentially reading 4096 bytes from file: empty.dat\n"
         "       return code is: 38\n"},
        {{"empty.dat", "-r", "-ran", "-filesize", "4k", "-pagesize", "4k"},
         "Random Reads: Reading 1 pages from file: empty.dat with a 4096 page size.\n"
         "ERROR: An error was detected while randomly reading page 1 from file: empty.dat\n"
         "       return code is: 38\n"},
        {{"empty.dat", "-rw", "-filesize", "4k", "-pagesize", "4k"},
         "Random Reads and Writes: Reading and Writing 1 pages to file: empty.dat with a 4096 page size.\n"
         "ERROR: An error was detected while randomly reading page 1 from file: empty.dat\n"
         "       return code is: 38\n"},
        {{"empty.dat", "-r", "-sgio", "-filesize", "8k", "-pagesize", "4k", "-numpages", "2"},
         "Scatter Reading 2 pages - 1 iterations from file: empty.dat with a 4096 page size.\n"
         "ERROR: An error occurred while reading pages for scatter reads.\n"
         "ERROR: Return code is: 38.\n"},
    };
    // arguments[1] names each case's mode in the failure message; several cases share "-r".
    for (const Case& c : cases) EXPECT_EQ(Run(c.arguments), c.output) << c.arguments[1];
    // Even -rw writes nothing once its first read fails, so the file stays empty.
    EXPECT_EQ(ReadWholeFile(PathOf("empty.dat")), "") << "nothing was written";
}

TEST_F(EndToEndTest, ADirectoryIsNoFile) {
    std::filesystem::create_directory(PathOf("folder"));
    // A directory gives the same code, 5, to -rw, -w, unbuffered read and scatter read as it gave
    // the plain read above. It is still a directory afterwards.
    EXPECT_EQ(Run({"folder", "-rw", "-filesize", "4k", "-pagesize", "4k"}),
              "Random Reads and Writes: Reading and Writing 1 pages to file: folder with a 4096 page size.\n"
              "ERROR: Unable to open file folder for random reading/writing.\n"
              "ERROR: Return code is: 5.\n");
    EXPECT_EQ(Run({"folder", "-w", "-filesize", "4k", "-pagesize", "4k"}),
              "Sequentially writing 4096 bytes to file: folder with a 4096 page size.\n"
              "ERROR: An error was detected while trying to open file: folder.\n"
              "       return code is: 5\n");
    // Opened for direct I/O as well.
    EXPECT_EQ(Run({"folder", "-r", "-unbuffered", "-filesize", "4k", "-pagesize", "4k"}),
              "Sequentially reading 4096 bytes from file: folder with a 4096 page size.\n"
              "ERROR: Unable to open file folder for sequential reading.\n"
              "ERROR: Return code is: 5.\n");
    EXPECT_EQ(Run({"folder", "-r", "-sgio", "-filesize", "8k", "-pagesize", "4k", "-numpages", "2"}),
              "Scatter Reading 2 pages - 1 iterations from file: folder with a 4096 page size.\n"
              "ERROR: Unable to open file folder for Scatter Reads.\n"
              "ERROR: Return code is: 5.\n");
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("folder")));
}

// A file shorter than the run: the report counts the bytes that were read,
// so MB/s times seconds gives the file's 1,000 bytes, not the 1 MiB asked.
TEST_F(EndToEndTest, ThroughputOfAShortFileCountsTheBytesRead) {
    // The 1,000-byte file is shorter than the 1 MiB run, which uses a single 1 MiB page.
    WritePatternFile(PathOf("short.dat"), 1000, 3);
    const std::string before = ReadWholeFile(PathOf("short.dat"));
    const std::vector<std::vector<std::string>> workloads = {
        {"-r"}, {"-r", "-unbuffered"}, {"-r", "-ran"}, {"-r", "-ran", "-unbuffered"}, {"-rw"},
        {"-r", "-sgio", "-numpages", "1"},
    };
    // The two numbers are captured. The $ ties them to the end of the output, and "Throughput:"
    // also matches the "Read/Write Throughput:" line of -rw.
    const std::regex report("Throughput: ([0-9.]+) MB/Sec\\.\nElapsed time: ([0-9.]+) Secs\n$");
    for (const std::vector<std::string>& workload : workloads) {
        std::vector<std::string> arguments = {"short.dat", "-filesize", "1m", "-pagesize", "1m"};
        arguments.insert(arguments.end(), workload.begin(), workload.end());
        const std::string output = Run(arguments);
        std::smatch numbers;
        ASSERT_TRUE(std::regex_search(output, numbers, report)) << output;
        // Both numbers are printed with six decimals; a run of some tens of
        // microseconds keeps the product within a quarter of the bytes.
        const double bytes = std::stod(numbers[1]) * std::stod(numbers[2]) * 1048576.0;
        EXPECT_GT(bytes, 750.0) << workload[0] << "\n" << output;
        EXPECT_LT(bytes, 1250.0) << workload[0] << "\n" << output;
        // Every workload, -rw included, leaves the short file's bytes unchanged.
        EXPECT_EQ(ReadWholeFile(PathOf("short.dat")), before) << workload[0];
    }
}

#ifndef _WIN32
TEST_F(EndToEndTest, WritePastTheFileSizeLimitEndsWithTheWriteFailure) {
    // 32 blocks of the shell's ulimit unit: at most 32 KiB, less than the run.
    EXPECT_EQ(Run({"limited.dat", "-w", "-filesize", "64k", "-pagesize", "4k"}, "ulimit -f 32 && "),
              "Sequentially writing 65536 bytes to file: limited.dat with a 4096 page size.\n"
              "ERROR: An error was detected while writing 4096 bytes to file: limited.dat\n"
              "       return code is: 223\n");
    // The write stopped partway, so the file stays shorter than the 64 KiB asked.
    EXPECT_LT(std::filesystem::file_size(PathOf("limited.dat")), 65536u);
}

TEST_F(EndToEndTest, ASecondRunCannotOpenAFileThatAWriteHolds) {
    // A slow write (every page written through to the disk) runs in the
    // background while the other runs try the same file.
    const std::string command = ChangeDirectory(dir) + " && exec " + Quoted(ProgramPath()) +
                                " held.dat -w -writethru -filesize 1g -pagesize 512 >/dev/null 2>&1 & echo $!";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    // The writer is stopped however the test ends.
    struct StopWriter {
        std::string pid;
        // kill sends the default signal, and kill -0 is then polled until the process is gone. The
        // test therefore ends only after the writer has exited.
        ~StopWriter() {
            std::system(("kill " + pid + " 2>/dev/null; while kill -0 " + pid + " 2>/dev/null; do sleep 0.01; done")
                            .c_str());
        }
    } writer{std::string(line).substr(0, std::string(line).find('\n'))};
    // The loop waits up to 500 times 10 ms, about 5 s, for the writer to create the file. The
    // extra 0.2 s lets it get writing before the other runs start.
    for (int i = 0; i < 500 && !std::filesystem::exists(PathOf("held.dat")); ++i) {
        std::system("sleep 0.01");
    }
    std::system("sleep 0.2");
    // This size is a floor. The writer keeps growing the file, so if a refused -w had truncated
    // it, the size would drop below this.
    const uintmax_t before = std::filesystem::file_size(PathOf("held.dat"));

    // The read, the sequential write and the gather write are each refused at open with the same
    // code, 32.
    EXPECT_EQ(Run({"held.dat", "-r", "-filesize", "4k", "-pagesize", "4k"}),
              "Sequentially reading 4096 bytes from file: held.dat with a 4096 page size.\n"
              "ERROR: Unable to open file held.dat for sequential reading.\n"
              "ERROR: Return code is: 32.\n");
    EXPECT_EQ(Run({"held.dat", "-w", "-filesize", "4k", "-pagesize", "4k"}),
              "Sequentially writing 4096 bytes to file: held.dat with a 4096 page size.\n"
              "ERROR: An error was detected while trying to open file: held.dat.\n"
              "       return code is: 32\n");
    EXPECT_EQ(Run({"held.dat", "-w", "-sgio", "-filesize", "8k", "-pagesize", "4k", "-numpages", "2"}),
              "Gather Writing 2 pages - 1 iterations to file: held.dat with a 4096 page size.\n"
              "ERROR: Unable to open file held.dat for Gather Writes.\n"
              "ERROR: Return code is: 32.\n");
    EXPECT_GE(std::filesystem::file_size(PathOf("held.dat")), before) << "the refused runs truncated nothing";
}

TEST_F(EndToEndTest, AFileWithoutReadPermission) {
    WritePatternFile(PathOf("secret.dat"), 4096);
    std::filesystem::permissions(PathOf("secret.dat"), std::filesystem::perms::none);
    // The directory gets every permission so that the unprivileged user below can reach the file
    // inside it. Only the file itself is denied.
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    // Root may read anything: run as an unprivileged user where we can.
    std::string prefix;
    // Under root, setpriv runs the program as user and group 65534 with no extra groups. Without
    // setpriv the test is skipped rather than run as root.
    if (geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv to drop root";
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    // A file the user may not read gives the same code, 5, as the directory cases.
    EXPECT_EQ(Run({"secret.dat", "-r", "-filesize", "4k", "-pagesize", "4k"}, prefix),
              "Sequentially reading 4096 bytes from file: secret.dat with a 4096 page size.\n"
              "ERROR: Unable to open file secret.dat for sequential reading.\n"
              "ERROR: Return code is: 5.\n");
}

// Started with standard output closed, as a service or a scheduled job may
// be, the program must not take the data file for its output: the file is
// left as the workload leaves it.
TEST_F(EndToEndTest, ClosedStandardOutputNeverReachesTheDataFile) {
    // Enough pages for the debug lines to fill the output buffer while the
    // file is open.
    WritePatternFile(PathOf("rw.dat"), 1048576, 9);
    // The 1 MiB file with 4 KiB pages and -debug makes many debug lines while the file is open.
    // The copy taken here is what the run must leave.
    const std::string before = ReadWholeFile(PathOf("rw.dat"));
    const std::string program = ChangeDirectory(dir) + " && " + Quoted(ProgramPath());
    // ">&- 2>&-" closes both output streams for the child. std::system must still return 0, so the
    // run must complete normally.
    EXPECT_EQ(std::system((program + " rw.dat -rw -debug -pagesize 4k >&- 2>&-").c_str()), 0);
    EXPECT_EQ(ReadWholeFile(PathOf("rw.dat")), before);
    // This run also closes standard input. The -w of the 1 MiB default size must leave w.dat as
    // 1,048,576 zero bytes.
    EXPECT_EQ(std::system((program + " w.dat -w -detailed_debug -pagesize 4k >&- 2>&- <&-").c_str()), 0);
    EXPECT_TRUE(IsZeroFile(PathOf("w.dat"), 1048576));
}

// A FIFO is no file to measure: every workload refuses it at once, with or
// without a writer, instead of waiting in the open.
TEST_F(EndToEndTest, AFifoIsRefusedAtOnce) {
    ASSERT_EQ(std::system(("mkfifo " + Quoted(PathOf("p"))).c_str()), 0);
    // Every workload here gives code 1. The plain -w reports it in its own two-line format.
    const std::string readCode = "ERROR: Return code is: 1.\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    };
    const std::vector<Case> cases = {
        {{"-r"},
         "Sequentially reading 8192 bytes from file: p with a 8192 page size.\n"
         "ERROR: Unable to open file p for sequential reading.\n" + readCode},
        {{"-r", "-unbuffered"},
         "Sequentially reading 8192 bytes from file: p with a 8192 page size.\n"
         "ERROR: Unable to open file p for sequential reading.\n" + readCode},
        {{"-r", "-ran"},
         "Random Reads: Reading 1 pages from file: p with a 8192 page size.\n"
         "ERROR: Unable to open file p for random reading.\n" + readCode},
        {{"-rw"},
         "Random Reads and Writes: Reading and Writing 1 pages to file: p with a 8192 page size.\n"
         "ERROR: Unable to open file p for random reading/writing.\n" + readCode},
        {{"-r", "-sgio", "-numpages", "1"},
         "Scatter Reading 1 pages - 1 iterations from file: p with a 8192 page size.\n"
         "ERROR: Unable to open file p for Scatter Reads.\n" + readCode},
        {{"-w"},
         "Sequentially writing 8192 bytes to file: p with a 8192 page size.\n"
         "ERROR: An error was detected while trying to open file: p.\n"
         "       return code is: 1\n"},
        {{"-w", "-sgio", "-numpages", "1"},
         "Gather Writing 1 pages - 1 iterations to file: p with a 8192 page size.\n"
         "ERROR: Unable to open file p for Gather Writes.\n" + readCode},
    };
    for (const Case& c : cases) {
        // With puts the case's options after the FIFO's name and the 8 KiB sizes. One 8 KiB page a
        // call then gives the 1 iteration that the scatter and gather headers show.
        const std::vector<std::string> arguments =
            With({"p", "-filesize", "8k", "-pagesize", "8k"}, c.arguments);
        // A regression would wait for a writer; the timeout ends it.
        EXPECT_EQ(Run(arguments, "timeout 10 "), c.output) << c.arguments[0];
    }
}

#ifndef ZUZUZAVEV_ADDRESS_SANITIZER  // the sanitizer's shadow memory needs more address space than this leaves
// With little address space the buffers cannot all be had: the workload
// says so, and nothing aborts.
TEST_F(EndToEndTest, LittleAddressSpaceEndsWithTheAllocationFailure) {
    // 262,144 pages of 4,096 bytes are 1 GiB a request, equal to -filesize 1g, so there is one
    // iteration. Under the shell's ulimit -v its buffers cannot all be allocated.
    const std::vector<std::string> sizes = {"-numpages", "262144", "-pagesize", "4k", "-filesize", "1g"};
    EXPECT_EQ(Run(With({"f.dat", "-r", "-sgio"}, sizes), "ulimit -v 20000 && "),
              "ERROR: Unable to allocate buffers for Scatter Read processes.\n");
    EXPECT_EQ(Run(With({"f.dat", "-w", "-sgio"}, sizes), "ulimit -v 20000 && "),
              "ERROR: Unable to allocate buffers for Gather Write processes.\n");
    // Neither run gets as far as creating f.dat.
    EXPECT_FALSE(std::filesystem::exists(PathOf("f.dat")));
}
#endif

// A write that a full file system cuts short fails with 112 on every kind
// of handle, on a 2 MiB tmpfs mounted for the test.
TEST_F(EndToEndTest, WritesToAFullFileSystemFailWithDiskFull) {
    const std::string mountPoint = PathOf("small");
    std::filesystem::create_directory(mountPoint);
    // Without the privilege to mount, the command fails and the test is skipped.
    if (std::system(("mount -t tmpfs -o size=2m tmpfs " + Quoted(mountPoint) + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root and mount permission)";
    }
    struct Unmount {
        std::string path;
        // The struct is built only after the mount has succeeded, and its destructor unmounts
        // whether the expectations pass or fail.
        ~Unmount() { std::system(("umount " + path).c_str()); }
    } unmount{Quoted(mountPoint)};
    struct Case {
        std::vector<std::string> options;
        std::string failure;
    };
    // 699 pages of 3,000 bytes take 2,097,000 bytes. The 700th would end at 2,100,000, past the
    // 2,097,152 bytes of the file system.
    const std::string pageFailure =
        "ERROR: An error was detected while writing 3000 bytes to file: small/w.dat\n"
        "       return code is: 112\n";
    // The last page that fits only in part: 2,097,152 is not a multiple of 3,000.
    const std::vector<Case> cases = {
        {{"-filesize", "2100000", "-pagesize", "3000"}, pageFailure},
        {{"-filesize", "2100000", "-pagesize", "3000", "-writethru"}, pageFailure},
        {{"-filesize", "2100000", "-pagesize", "3000", "-unbuffered"}, pageFailure},
        {{"-sgio", "-filesize", "3m", "-pagesize", "12k", "-numpages", "1"},
         "ERROR: An error occurred while writing pages for gather writes.\n"
         "ERROR: Return code is: 112.\n"},
    };
    for (const Case& c : cases) {
        // Removing the previous case's file gives each case an empty file system.
        std::filesystem::remove(PathOf("small/w.dat"));
        const std::string output = Run(With({"small/w.dat", "-w"}, c.options));
        EXPECT_TRUE(EndsWith(output, c.failure)) << output;
        // A failed write ends the run, so no throughput line may follow it.
        EXPECT_EQ(output.find("Throughput"), std::string::npos) << output;
    }
}
#endif

}  // namespace
