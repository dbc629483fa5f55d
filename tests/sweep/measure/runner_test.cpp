// What the runner judges of a run beyond its report: an elapsed time longer
// than the program lived, the seconds its messages give, and whether
// mincore's answer of the pages still in memory can be trusted.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "measure/cache.h"
#include "measure/runner.h"

#ifndef _WIN32
#include <fstream>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kStart = int64_t{5000} * kSecond;  // MonotonicNs a while after boot

}  // namespace

// A report's elapsed time against the program's lifetime: up to the
// lifetime plus 1 % and 2 ms it can be true; beyond, the run fails, naming
// both.
TEST(SweepRunner, ElapsedTimeWithinTheProgramsLifetime) {
    struct Case {
        double elapsedS;
        int64_t startNs;
        int64_t endNs;
        bool ok;
    };
    const Case cases[] = {
        // The program's own interval lies within its lifetime.
        {0.5, kStart, kStart + kSecond, true},
        {1.0, kStart, kStart + kSecond, true},
        // At the bound, 1 s x 1.01 + 2 ms = 1.012 s, and just past it.
        {1.0119, kStart, kStart + kSecond, true},
        {1.0121, kStart, kStart + kSecond, false},
        // A run of a few microseconds in a child that lived 1 ms: the 2 ms
        // cover the clock's granularity on short runs.
        {0.002999, kStart, kStart + 1000000, true},
        {0.003100, kStart, kStart + 1000000, false},
        // 100 s lived: 1 s and 2 ms more may be reported.
        {101.0, kStart, kStart + 100 * kSecond, true},
        {101.1, kStart, kStart + 100 * kSecond, false},
        // A scripted report of 10 s from a child that lived 20 ms.
        {10.0, kStart, kStart + 20000000, false},
        // No lifetime measured: nothing to judge by.
        {10.0, 0, 0, true},
        {10.0, kStart, 0, true},
        {10.0, 0, kStart, true},
        {10.0, kStart, kStart, true},
        {10.0, kStart, kStart - kSecond, true},
    };
    for (const Case& c : cases) {
        const std::string problem = sweep::LifetimeProblem(c.elapsedS, c.startNs, c.endNs);
        EXPECT_EQ(problem.empty(), c.ok) << c.elapsedS << " s in " << c.endNs - c.startNs << " ns: " << problem;
    }
    EXPECT_EQ(sweep::LifetimeProblem(10.0, kStart, kStart + 20000000),
              "the program's report cannot be true: it gives an elapsed time of 10.000000 s, longer than the "
              "0.020000 s the program ran for");
}

// The time limit as the user gave it, however small or large.
TEST(SweepRunner, SecondsInMessages) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {600, "600"},  {0.5, "0.5"},     {1, "1"},           {2, "2"},
        {1e-07, "1e-07"}, {0.1, "0.1"}, {1234567, "1234567"}, {0.000123, "0.000123"},
        {1.25, "1.25"}, {1e9, "1e+09"}, {86400.5, "86400.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(sweep::SecondsText(c.seconds), c.text) << c.seconds;
}

// Linux's rule for whom mincore tells the truth about a file's pages: the
// file's owner, a user who may write it, or root.
TEST(SweepRunner, WhomMincoreTellsTheTruth) {
    const struct {
        uint32_t effectiveUser;
        uint32_t fileOwner;
        bool mayWrite;
        bool truth;
    } cases[] = {
        {1000, 1000, false, true},  // the owner of a read-only file
        {1000, 1000, true, true},
        {1000, 0, true, true},      // a file others may write
        {1000, 0, false, false},    // another's file, only readable
        {65534, 1000, false, false},
        {0, 1000, false, true},     // root, even on a read-only file system
        {0, 0, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sweep::MincoreTellsTruth(c.effectiveUser, c.fileOwner, c.mayWrite), c.truth)
            << c.effectiveUser << " on " << c.fileOwner << "'s file, " << (c.mayWrite ? "writable" : "not writable");
    }
}

#ifndef _WIN32

namespace {

constexpr uid_t kNobody = 65534;

// The exit statuses of the child that evicts as another user.
enum ChildStatus { kFractionMeasured = 10, kFractionUnknown = 11, kEvictionFailed = 12, kNoSwitch = 13 };

// Evicts path's pages in a child that runs as the user nobody, and says
// what it made of the fraction still in memory.
int EvictAsNobody(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(kNoSwitch);
        const sweep::CacheOutcome outcome = sweep::EvictFromCache(path, 1 << 20);
        if (!outcome.ok) _exit(kEvictionFailed);
        _exit(outcome.residentFraction < 0 ? kFractionUnknown : kFractionMeasured);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

// The real kernel, for a user who may only read the file: mincore would
// answer that every page is in memory, so the fraction is not measured;
// for the file's owner or a user who may write it, it is. Root, as tests
// run in CI, drops to nobody in a forked child to be such a user.
TEST(SweepRunner, ColdRunsOfAFileTheUserMayOnlyRead) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
    char folder[] = "/tmp/zuzuzavev-mincore-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(chmod(folder, 0755), 0);
    const std::string path = std::string(folder) + "/t.dat";
    std::ofstream(path, std::ios::binary) << std::string(1 << 20, 'x');
    ASSERT_EQ(chown(path.c_str(), 0, 0), 0);

    ASSERT_EQ(chmod(path.c_str(), 0644), 0);  // root's, readable by all
    const int readOnly = EvictAsNobody(path);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);  // root's, writable by all
    const int writable = EvictAsNobody(path);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);  // nobody's, writable by none
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    const int owned = EvictAsNobody(path);
    const sweep::CacheOutcome asRoot = sweep::EvictFromCache(path, 1 << 20);

    unlink(path.c_str());
    rmdir(folder);
    if (readOnly == kNoSwitch) GTEST_SKIP() << "the user nobody could not be taken on here";
    EXPECT_EQ(readOnly, kFractionUnknown);
    EXPECT_EQ(writable, kFractionMeasured);
    EXPECT_EQ(owned, kFractionMeasured);
    EXPECT_TRUE(asRoot.ok) << asRoot.error;
    EXPECT_GE(asRoot.residentFraction, 0);
}

#endif
