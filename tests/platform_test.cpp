// The POSIX stand-in on real files: what the program relies on.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/posix_internal.h"
#include "sanitize/address_sanitizer.h"
#include "temp_dir.h"

namespace {

// Fixture over TempDirTest whose helpers open names inside the test's directory through the
// platform's CreateFileA; OpenForReading shares reading and needs the file to exist.
class PlatformTest : public TempDirTest {
protected:
    HANDLE Open(const std::string& name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
        return CreateFileA(PathOf(name).c_str(), access, share, nullptr, disposition, flags, nullptr);
    }
    HANDLE OpenForReading(const std::string& name, DWORD flags = 0) {
        return Open(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, flags);
    }
};

// Builds a request record for a byte offset by splitting it into its low and high 32-bit halves:
// int64_t{5} << 32 gives OffsetHigh 5 and Offset 0.
OVERLAPPED At(int64_t offset) {
    OVERLAPPED request = {};
    request.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    request.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return request;
}

const size_t kPage = 4096;

// A request under the issue-and-wait rule: waits when it is pending.
BOOL Finish(HANDLE file, BOOL issued, OVERLAPPED* request, DWORD* bytes) {
    // A request that returned TRUE, or failed with any code other than ERROR_IO_PENDING, is
    // already decided. Only a pending one waits, and the wait's result and bytes then stand for
    // the request.
    if (issued || GetLastError() != ERROR_IO_PENDING) return issued;
    return GetOverlappedResult(file, request, bytes, TRUE);
}

// Page-sized blocks from VirtualAlloc, decommitted whole when the object goes out of scope; used
// where direct transfers need page-aligned buffers.
struct Pages {
    explicit Pages(size_t count) : size(count * kPage) {
        memory = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    }
    ~Pages() { VirtualFree(memory, size, MEM_DECOMMIT); }
    size_t size;
    char* memory;
};

TEST_F(PlatformTest, OpenFailuresCarryTheirCodes) {
    std::filesystem::create_directory(PathOf("sub"));
    struct Case {
        std::string name;
        DWORD access;
        DWORD disposition;
        DWORD code;
    };
    // Each case pairs a path with the code its open must leave; nodir never exists and sub is a
    // real directory.
    const Case cases[] = {
        {"missing.dat", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"nodir/file.dat", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"nodir/file.dat", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"sub/missing.dat", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"sub", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"sub", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {"loop", GENERIC_READ, OPEN_EXISTING, ERROR_CANT_RESOLVE_FILENAME},
    };
    // The two links point at each other, so resolving loop never ends.
    std::filesystem::create_symlink("loop2", PathOf("loop"));
    std::filesystem::create_symlink("loop", PathOf("loop2"));
    // A directory is 5 whatever the flags; a direct open of one fails with
    // EINVAL before the kernel looks at what it is.
    for (DWORD flags : {DWORD{0}, FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED, FILE_FLAG_WRITE_THROUGH}) {
        // Every case runs under all three flag sets, with the last error cleared first so a stale
        // code cannot pass.
        for (const Case& c : cases) {
            SetLastError(0);
            EXPECT_EQ(Open(c.name, c.access, 0, c.disposition, flags), INVALID_HANDLE_VALUE) << c.name;
            EXPECT_EQ(GetLastError(), c.code) << c.name << " with flags " << flags;
        }
    }
    // An empty name counts as a path that cannot be found.
    EXPECT_EQ(CreateFileA("", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // No failed open, including those with CREATE_ALWAYS, left a file behind.
    EXPECT_FALSE(std::filesystem::exists(PathOf("missing.dat")));
}

TEST_F(PlatformTest, OpenWithoutPermissionIsAccessDenied) {
    WritePatternFile(PathOf("locked.dat"), 10);
    // The file allows no one anything while the directory allows everything, so only the file's
    // own bits can refuse the open.
    std::filesystem::permissions(PathOf("locked.dat"), std::filesystem::perms::none);
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    // Root reads every file: try as an unprivileged user in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As root, the group is dropped before the user, because after setuid the process can no
        // longer change its group; exit code 2 marks that the drop failed.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        const bool refused = OpenForReading("locked.dat") == INVALID_HANDLE_VALUE &&
                             GetLastError() == ERROR_ACCESS_DENIED;
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 2 means the child could not leave root, so the refusal cannot be checked.
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs body in a child process that an alarm ends after five seconds, so a
// call that blocks fails the test instead of holding it; body returns
// whether everything held.
template <typename Body>
void ExpectInChild(Body body) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The alarm's signal ends the child, which then did not exit normally and fails the
        // assertion below.
        alarm(5);
        // _exit leaves without running exit handlers or flushing the stdio buffers copied from the
        // parent.
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PlatformTest, FifosAndSocketsAreRefusedAtOnce) {
    // Opening a FIFO for reading with no writer blocks, which is why the opens run in a child
    // under the alarm.
    ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = PathOf("socket");
    // strcpy and bind need the path plus its terminating NUL to fit in sun_path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding creates the socket file at the path.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct Case {
        DWORD access;
        DWORD disposition;
        DWORD flags;
    };
    // Covers read, read-write and write access with sequential, direct, random, write-through and
    // creating opens.
    const Case cases[] = {
        {GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN},
        {GENERIC_READ, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED},
        {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS | FILE_FLAG_OVERLAPPED},
        {GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH},
        {GENERIC_WRITE, CREATE_ALWAYS, FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED},  // ENXIO for a FIFO
    };
    for (const char* name : {"fifo", "socket"}) {
        const std::string path = PathOf(name);
        ExpectInChild([&] {
            bool held = true;
            for (const Case& c : cases) {
                SetLastError(0);
                // The && chain stops trying cases once one has failed.
                held = held && CreateFileA(path.c_str(), c.access, 0, nullptr, c.disposition, c.flags,
                                           nullptr) == INVALID_HANDLE_VALUE;
                held = held && GetLastError() == ERROR_INVALID_FUNCTION;
            }
            return held;
        });
    }
    close(listener);
}

TEST_F(PlatformTest, DevicesStayUsable) {
    // Static so the lambda, which captures nothing, can use it; 8192 bytes is two pages.
    static char page[8192];
    ExpectInChild([] {
        HANDLE zero = CreateFileA("/dev/zero", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        HANDLE null = CreateFileA("/dev/null", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_FLAG_WRITE_THROUGH, nullptr);
        if (zero == INVALID_HANDLE_VALUE || null == INVALID_HANDLE_VALUE) return false;
        // Set to nonzero, so the page[0] == 0 check below shows the read filled the buffer.
        page[0] = 1;
        DWORD read = 0;
        DWORD written = 0;
        // A far position of 1 MiB, which both devices must accept; the same record also serves the
        // write.
        OVERLAPPED request = At(1 << 20);
        const bool moved = ReadFile(zero, page, sizeof page, &read, &request) && read == sizeof page &&
                           page[0] == 0 && WriteFile(null, page, sizeof page, &written, &request) &&
                           written == sizeof page;
        // Both closes must succeed as well.
        return moved && CloseHandle(zero) && CloseHandle(null);
    });
}

TEST_F(PlatformTest, ClosedStandardDescriptorsAreOpenedOnDevNull) {
    ExpectInChild([this] {
        // With 0 and 1 closed, these are the lowest free descriptors, so the system would hand
        // them out next.
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        if (!KeepStandardDescriptorsOpen()) return false;
        char target[64] = {};
        // readlink adds no NUL, so the buffer starts zeroed and one byte stays free.
        if (readlink("/proc/self/fd/1", target, sizeof target - 1) < 0) return false;
        if (std::string(target) != "/dev/null" || fcntl(STDIN_FILENO, F_GETFD) < 0) return false;
        // A file opened now cannot become the standard output.
        HANDLE file = Open("new.dat", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
        // The printed line must not land in new.dat, so its size stays 0.
        return file != INVALID_HANDLE_VALUE && printf("output\n") > 0 && fflush(stdout) == 0 &&
               CloseHandle(file) && std::filesystem::file_size(PathOf("new.dat")) == 0;
    });
}

TEST_F(PlatformTest, CreateAlwaysCreatesAndTruncates) {
    // old.dat starts at 10000 bytes and new.dat does not exist yet; both must end at size 0.
    WritePatternFile(PathOf("old.dat"), 10000);
    for (const char* name : {"old.dat", "new.dat"}) {
        HANDLE file = Open(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(std::filesystem::file_size(PathOf(name)), 0u) << name;
        EXPECT_TRUE(CloseHandle(file));
    }
}

TEST_F(PlatformTest, ReadsTransferInFullAndStopAtTheEnd) {
    WritePatternFile(PathOf("data.dat"), 10000);
    const std::string content = ReadWholeFile(PathOf("data.dat"));
    // The same reads run on a synchronous sequential handle and on an overlapped random-access
    // one.
    for (DWORD flags : {FILE_FLAG_SEQUENTIAL_SCAN, FILE_FLAG_RANDOM_ACCESS | FILE_FLAG_OVERLAPPED}) {
        const bool overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
        HANDLE file = OpenForReading("data.dat", flags);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        std::vector<char> buffer(8192);
        DWORD bytes = 0;

        OVERLAPPED first = At(0);
        const BOOL issued = ReadFile(file, buffer.data(), 8192, &bytes, &first);
        if (overlapped) {
            // Requests on an overlapped handle report pending; the wait gives the outcome.
            EXPECT_FALSE(issued);
            EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
            EXPECT_EQ(bytes, 0u);
        }
        ASSERT_TRUE(Finish(file, issued, &first, &bytes));
        EXPECT_EQ(bytes, 8192u);
        EXPECT_EQ(std::string(buffer.data(), 8192), content.substr(0, 8192));

        OVERLAPPED crossing = At(8192);  // crosses the end: the bytes there are
        // From 8192 only 1808 bytes remain; the read returns them and succeeds.
        ASSERT_TRUE(Finish(file, ReadFile(file, buffer.data(), 8192, &bytes, &crossing), &crossing, &bytes));
        EXPECT_EQ(bytes, 10000u - 8192u);
        EXPECT_EQ(std::string(buffer.data(), bytes), content.substr(8192));

        // Offsets exactly at the end, past it, and at 20 GiB, which needs OffsetHigh; each fails
        // with ERROR_HANDLE_EOF and no bytes.
        for (int64_t offset : {int64_t{10000}, int64_t{16384}, int64_t{5} << 32}) {
            OVERLAPPED past = At(offset);  // starts at or past the end
            SetLastError(0);
            EXPECT_FALSE(Finish(file, ReadFile(file, buffer.data(), 8192, &bytes, &past), &past, &bytes))
                << offset;
            EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
            EXPECT_EQ(bytes, 0u);
        }
        EXPECT_TRUE(CloseHandle(file));
    }
}

TEST_F(PlatformTest, WritesArePositionedAndComplete) {
    HANDLE file = Open("out.dat", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string page(4096, 'x');
    DWORD bytes = 0;
    OVERLAPPED second = At(4096);
    // The second page is written first, on a synchronous handle that completes without a wait.
    ASSERT_TRUE(WriteFile(file, page.data(), 4096, &bytes, &second));
    EXPECT_EQ(bytes, 4096u);
    OVERLAPPED first = At(0);
    ASSERT_TRUE(WriteFile(file, "ab", 2, &bytes, &first));
    EXPECT_TRUE(CloseHandle(file));
    const std::string content = ReadWholeFile(PathOf("out.dat"));
    // The file spans both writes: 8192 bytes, with the short write at the start and the page at
    // 4096.
    EXPECT_EQ(content.size(), 8192u);
    EXPECT_EQ(content.substr(0, 2), "ab");
    EXPECT_EQ(content.substr(4096), page);
}

TEST_F(PlatformTest, HandlesAndAccess) {
    WritePatternFile(PathOf("data.dat"), 100);
    char buffer[100];
    DWORD bytes;
    OVERLAPPED request = At(0);
    HANDLE reader = OpenForReading("data.dat");
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // A handle opened only for reading refuses writes.
    EXPECT_FALSE(WriteFile(reader, buffer, 10, &bytes, &request));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(reader));

    // A closed handle, null, INVALID_HANDLE_VALUE and an arbitrary number are refused by close and
    // read alike.
    for (HANDLE bad : {reader, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE,
                       reinterpret_cast<HANDLE>(uintptr_t{0x12345})}) {
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(ReadFile(bad, buffer, 10, &bytes, &request));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }

    HANDLE overlapped = OpenForReading("data.dat", FILE_FLAG_OVERLAPPED);
    // An overlapped handle needs a request record, so a read without one is refused.
    EXPECT_FALSE(ReadFile(overlapped, buffer, 10, &bytes, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(CloseHandle(overlapped));
}

TEST_F(PlatformTest, ShareModesLockTheFile) {
    WritePatternFile(PathOf("shared.dat"), 4096);
    HANDLE reader = OpenForReading("shared.dat");
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // Both opens share reading, so the second reader is let in.
    HANDLE secondReader = OpenForReading("shared.dat");
    EXPECT_NE(secondReader, INVALID_HANDLE_VALUE) << "readers share the file";
    // A writer sharing nothing is refused while readers hold the file.
    EXPECT_EQ(Open("shared.dat", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // A writer that does share reading is refused too, since the readers did not share writing.
    EXPECT_EQ(Open("shared.dat", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, 0),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(std::filesystem::file_size(PathOf("shared.dat")), 4096u) << "a refused open truncates nothing";
    CloseHandle(reader);
    CloseHandle(secondReader);

    // This writer shares nothing, so even a reader is refused until it closes.
    HANDLE writer = Open("shared.dat", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenForReading("shared.dat"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(CloseHandle(writer));
    HANDLE again = OpenForReading("shared.dat");
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "closing releases the lock";
    CloseHandle(again);
}

TEST_F(PlatformTest, DirectTransfersNeedAlignment) {
    WritePatternFile(PathOf("direct.dat"), 3 * kPage);
    HANDLE file = OpenForReading("direct.dat", FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Two pages leave room for a full page at buffer offset 1 and for the two-page reads.
    Pages pages(2);
    DWORD bytes;
    struct Case {
        size_t bufferOffset;
        DWORD count;
        int64_t fileOffset;
        bool succeeds;
    };
    // Failures come from a count of 100, a buffer one byte off a page, and a file offset of 100.
    // The last case starts at the third page and asks for two, so it succeeds with the one page
    // left.
    const Case cases[] = {
        {0, kPage, 0, true},        {0, 2 * kPage, kPage, true}, {0, 100, 0, false},
        {1, kPage, 0, false},       {0, kPage, 100, false},      {0, 2 * kPage, 2 * kPage, true},
    };
    for (const Case& c : cases) {
        OVERLAPPED request = At(c.fileOffset);
        SetLastError(0);
        const BOOL issued = ReadFile(file, pages.memory + c.bufferOffset, c.count, &bytes, &request);
        EXPECT_EQ(Finish(file, issued, &request, &bytes) != FALSE, c.succeeds)
            << c.bufferOffset << " " << c.count << " " << c.fileOffset;
        if (!c.succeeds) {
            // Misalignment of any of the three gives ERROR_INVALID_PARAMETER.
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        }
    }
    CloseHandle(file);
}

TEST_F(PlatformTest, DirectReadOfAFileThatEndsMidPage) {
    // The file is 5096 bytes long and ends 1000 bytes into its second page.
    WritePatternFile(PathOf("odd.dat"), kPage + 1000);
    HANDLE file = OpenForReading("odd.dat", FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    Pages pages(2);
    DWORD bytes = 0;
    OVERLAPPED request = At(0);
    // An aligned two-page read returns only the bytes that exist.
    EXPECT_TRUE(Finish(file, ReadFile(file, pages.memory, 2 * kPage, &bytes, &request), &request, &bytes));
    EXPECT_EQ(bytes, kPage + 1000);
    CloseHandle(file);
}

TEST_F(PlatformTest, MemoryIsZeroFilledAlignedAndDecommittedByPages) {
    char* memory = static_cast<char*>(VirtualAlloc(nullptr, 3 * kPage, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % kPage, 0u);
    // Fresh pages read as zero.
    for (size_t i = 0; i < 3 * kPage; ++i) ASSERT_EQ(memory[i], 0);
    std::memset(memory, 1, 3 * kPage);
    // Pages of a block can be decommitted on their own; the rest stays.
    EXPECT_TRUE(VirtualFree(memory + kPage, kPage, MEM_DECOMMIT));
    EXPECT_EQ(memory[0], 1);
    EXPECT_EQ(memory[2 * kPage], 1);
    // Decommitting the whole block also covers the middle page that was already decommitted.
    EXPECT_TRUE(VirtualFree(memory, 3 * kPage, MEM_DECOMMIT));
    EXPECT_TRUE(VirtualFree(memory, 3 * kPage, MEM_DECOMMIT)) << "the addresses stay reserved";
    // A size beyond the three pages given out is refused.
    EXPECT_FALSE(VirtualFree(memory, 4 * kPage, MEM_DECOMMIT));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Null is a parameter error, while an address never given out is an address error.
    EXPECT_FALSE(VirtualFree(nullptr, 4096, MEM_DECOMMIT));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    char local = 7;
    EXPECT_FALSE(VirtualFree(&local, 1, MEM_DECOMMIT));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(local, 7) << "a refused release touches nothing";
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // The reported page size matches the system's.
    EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
}

// The record of blocks grows past many pages of its own and finds every
// block again, in whatever order the system placed them.
TEST_F(PlatformTest, ManyBlocksAreRecordedAndReleased) {
    std::vector<char*> blocks;
    // 20000 one-page blocks, each with its first byte set so later checks can see it survived.
    for (int i = 0; i < 20000; ++i) {
        char* block = static_cast<char*>(VirtualAlloc(nullptr, kPage, MEM_COMMIT, PAGE_READWRITE));
        ASSERT_NE(block, nullptr) << i;
        block[0] = 1;
        blocks.push_back(block);
    }
    for (size_t i = 0; i < blocks.size(); i += 2) {
        // Each even block is decommitted from 100 bytes in to its end, a range that starts off a
        // page boundary and still succeeds.
        ASSERT_TRUE(VirtualFree(blocks[i] + 100, kPage - 100, MEM_DECOMMIT)) << i;
    }
    // Odd blocks keep what was written, so releasing a neighbour touched nothing else.
    for (size_t i = 1; i < blocks.size(); i += 2) ASSERT_EQ(blocks[i][0], 1) << i;
    // Every block is released whole, the even ones for a second time.
    for (char* block : blocks) ASSERT_TRUE(VirtualFree(block, kPage, MEM_DECOMMIT));
}

#ifndef ZUZUZAVEV_ADDRESS_SANITIZER  // the sanitizer's shadow memory needs more address space than this leaves
// Out of address space, every allocation fails as the platform's does: null
// with code 8, whether the memory or its record could not be had; nothing
// throws or aborts, and what was given out can still be released.
TEST_F(PlatformTest, AllocationsFailWithCodeEightWhenAddressSpaceRunsOut) {
    ExpectInChild([] {
        // The child gets 64 MiB of address space.
        rlimit limit = {64u << 20, 64u << 20};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
        std::vector<void*> blocks;
        // Reserved up front so the vector never grows once the limit bites. 65536 pages is 256
        // MiB, more than the limit allows, so reaching capacity means the limit never stopped the
        // loop.
        blocks.reserve(1 << 16);
        void* block;
        while (blocks.size() < blocks.capacity() &&
               (block = VirtualAlloc(nullptr, kPage, MEM_COMMIT, PAGE_READWRITE)) != nullptr) {
            blocks.push_back(block);
        }
        // The loop must end on a failed allocation that set ERROR_NOT_ENOUGH_MEMORY.
        if (blocks.size() == blocks.capacity() || GetLastError() != ERROR_NOT_ENOUGH_MEMORY) return false;
        for (void* given : blocks) {
            if (!VirtualFree(given, kPage, MEM_DECOMMIT)) return false;
        }
        // Even with everything released, 1 GiB exceeds the 64 MiB limit and must fail the same
        // way.
        return VirtualAlloc(nullptr, size_t{1} << 30, MEM_COMMIT, PAGE_READWRITE) == nullptr &&
               GetLastError() == ERROR_NOT_ENOUGH_MEMORY;
    });
}
#endif

TEST_F(PlatformTest, CounterIsMonotonicNanoseconds) {
    LARGE_INTEGER frequency, first, second;
    EXPECT_TRUE(QueryPerformanceFrequency(&frequency));
    // A frequency of 1000000000 per second makes each tick one nanosecond.
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    QueryPerformanceCounter(&first);
    QueryPerformanceCounter(&second);
    // Two readings in a row never go backwards.
    EXPECT_LE(first.QuadPart, second.QuadPart);
    // QuadPart and its HighPart and LowPart halves describe the same value.
    EXPECT_EQ(first.QuadPart, (static_cast<LONGLONG>(first.HighPart) << 32) | first.LowPart);
}

TEST(PlatformErrorTable, ErrnoBecomesTheExpectedCode) {
    struct Case {
        int errnoValue;
        DWORD code;
    };
    const Case cases[] = {
        {ENOENT, 2},      {ENOTDIR, 3},     {EMFILE, 4},       {EACCES, 5},        {EPERM, 5},
        {EISDIR, 5},      {EBADF, 6},       {ENOMEM, 8},       {EROFS, 19},        {ENXIO, 20},
        {ENODEV, 20},     {EWOULDBLOCK, 32}, {ETXTBSY, 32},    {EOPNOTSUPP, 50},   {EINVAL, 87},
        {ENOSPC, 112},    {EDQUOT, 112},    {ETIMEDOUT, 121},  {ESPIPE, 132},      {ENOLCK, 167},
        {ENAMETOOLONG, 206}, {EFBIG, 223},  {EOVERFLOW, 223},  {EFAULT, 487},      {ESTALE, 1006},
        {EIO, 1117},      {ELOOP, 1921},    {ECHILD, 31},  // no file operation returns it
    };
    // Several errno values share one code: EACCES, EPERM and EISDIR all give 5.
    for (const Case& c : cases) EXPECT_EQ(ErrorCodeFromErrno(c.errnoValue), c.code) << c.errnoValue;
}

// A write that the file-size limit cuts short fails with 223 on every kind
// of handle; the limit falls inside the request, so the first system call
// moves part of it and the rest is refused. The process is not killed.
TEST_F(PlatformTest, WritesPastTheFileSizeLimitFail) {
    struct Case {
        const char* name;
        DWORD flags;
        rlim_t limit;
        bool gather;
    };
    const Case cases[] = {
        {"buffered, page past the limit", 0, 8192, false},
        {"buffered, cut short", 0, 5000, false},
        {"write-through, cut short", FILE_FLAG_WRITE_THROUGH, 5000, false},
        {"direct, cut short", FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED, 4608, false},
        {"gather, cut short", FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED, 4608, true},
        // Off the alignment: direct I/O refuses the clipped count with EINVAL.
        {"direct, cut off the alignment", FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED, 5000, false},
        {"gather, cut off the alignment", FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED, 5000, true},
    };
    for (const Case& c : cases) {
        const std::string path = PathOf("limited.dat");
        // Removed so that every case starts without the file.
        std::filesystem::remove(path);
        SCOPED_TRACE(c.name);
        ExpectInChild([&] {
            rlimit limit = {c.limit, c.limit};
            // The limit applies only in the child, so the parent and later cases can write freely.
            setrlimit(RLIMIT_FSIZE, &limit);
            HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, c.flags, nullptr);
            Pages pages(2);
            // Two page entries, then a zeroed third that ends the list.
            FILE_SEGMENT_ELEMENT segments[3] = {};
            segments[0].Buffer = pages.memory;
            segments[1].Buffer = pages.memory + kPage;
            DWORD bytes = 0;
            OVERLAPPED first = At(0);
            // The second write starts exactly at 8192 and is used only when the limit leaves room
            // for the first.
            OVERLAPPED second = At(8192);
            const BOOL firstIssued = c.gather ? WriteFileGather(file, segments, 8192, nullptr, &first)
                                              : WriteFile(file, pages.memory, 8192, &bytes, &first);
            const bool firstWritten = Finish(file, firstIssued, &first, &bytes) != FALSE;
            const bool firstFailed = !firstWritten && GetLastError() == ERROR_FILE_TOO_LARGE;
            // With a limit of 8192 the first write fits exactly and must succeed, so only the
            // second must fail; smaller limits cut into the first write.
            if (c.limit >= 8192) {
                const BOOL issued = WriteFile(file, pages.memory, 8192, &bytes, &second);
                return firstWritten && !Finish(file, issued, &second, &bytes) &&
                       GetLastError() == ERROR_FILE_TOO_LARGE;
            }
            // The file never grows past the limit.
            return firstFailed && std::filesystem::file_size(path) <= c.limit;
        });
    }
}

class SegmentTransferTest : public PlatformTest {};

TEST_F(SegmentTransferTest, GatherThenScatterMoreThanOneSystemCallOfPages) {
    const size_t count = 1100;  // more pages than one vectored call takes
    Pages source(count);
    // The page index is added to each byte so that no two pages hold the same bytes.
    for (size_t i = 0; i < source.size; ++i) source.memory[i] = static_cast<char>(i / kPage + i);
    // Gather the pages in reverse order, so the file shows the order of the entries.
    std::vector<FILE_SEGMENT_ELEMENT> segments(count + 1);
    for (size_t k = 0; k < count; ++k) segments[k].Buffer = source.memory + (count - 1 - k) * kPage;
    // The extra entry after the count stays zeroed.
    segments[count].Alignment = 0;

    HANDLE writer = Open("sg.dat", GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // Written one page in, so the file ends up count plus one pages long, with its first page
    // never written.
    OVERLAPPED request = At(kPage);
    DWORD bytes = 0;
    ASSERT_TRUE(Finish(writer, WriteFileGather(writer, segments.data(), static_cast<DWORD>(count * kPage), nullptr,
                                               &request),
                       &request, &bytes));
    // The gather passes no byte count, so bytes comes from the wait in Finish.
    EXPECT_EQ(bytes, count * kPage);
    CloseHandle(writer);
    const std::string content = ReadWholeFile(PathOf("sg.dat"));
    ASSERT_EQ(content.size(), (count + 1) * kPage);
    for (size_t k = 0; k < count; ++k) {
        // File page k+1 holds entry k, which is source page count-1-k.
        ASSERT_EQ(std::memcmp(content.data() + (k + 1) * kPage, segments[k].Buffer, kPage), 0) << k;
    }

    Pages target(count);
    // The same entries now point at the target pages in order.
    for (size_t k = 0; k < count; ++k) segments[k].Buffer = target.memory + k * kPage;
    HANDLE reader = Open("sg.dat", GENERIC_READ, 0, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Finish(reader,
                       ReadFileScatter(reader, segments.data(), static_cast<DWORD>(count * kPage), nullptr, &request),
                       &request, &bytes));
    // Reading the range back in order reproduces what the file holds after its first page.
    EXPECT_EQ(std::memcmp(target.memory, content.data() + kPage, count * kPage), 0);

    // At count pages in, one page remains, so a four-page scatter returns one page.
    OVERLAPPED nearEnd = At(static_cast<int64_t>(count * kPage));  // one page left
    ASSERT_TRUE(Finish(reader, ReadFileScatter(reader, segments.data(), 4 * kPage, nullptr, &nearEnd), &nearEnd,
                       &bytes));
    EXPECT_EQ(bytes, kPage);
    // Exactly at the end, the scatter fails with ERROR_HANDLE_EOF.
    OVERLAPPED atEnd = At(static_cast<int64_t>((count + 1) * kPage));
    EXPECT_FALSE(Finish(reader, ReadFileScatter(reader, segments.data(), 4 * kPage, nullptr, &atEnd), &atEnd, &bytes));
    EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
    CloseHandle(reader);
}

TEST_F(SegmentTransferTest, EntriesAndHandleAreCheckedBeforeAnythingMoves) {
    WritePatternFile(PathOf("sg.dat"), 4 * kPage, 3);
    Pages pages(3);
    FILE_SEGMENT_ELEMENT segments[4] = {};
    OVERLAPPED request = At(0);

    // Overlapped but buffered, so the scatter is refused on this handle.
    HANDLE plain = OpenForReading("sg.dat", FILE_FLAG_OVERLAPPED);
    segments[0].Buffer = pages.memory;
    EXPECT_FALSE(ReadFileScatter(plain, segments, static_cast<DWORD>(kPage), nullptr, &request));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "needs an unbuffered, overlapped handle";
    CloseHandle(plain);

    HANDLE file = Open("sg.dat", GENERIC_READ, 0, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    segments[0].Buffer = pages.memory;
    segments[1].Buffer = pages.memory + kPage;
    // A null entry among those the count needs fails the whole request before any entry is filled.
    segments[2].Buffer = nullptr;
    EXPECT_FALSE(ReadFileScatter(file, segments, static_cast<DWORD>(3 * kPage), nullptr, &request));
    EXPECT_EQ(GetLastError(), ERROR_NOACCESS);
    EXPECT_EQ(pages.memory[1], 0) << "nothing was read";

    // An entry half a page in is misaligned and is refused the same way, again before any read.
    segments[2].Buffer = pages.memory + 2 * kPage + 2048;
    EXPECT_FALSE(ReadFileScatter(file, segments, static_cast<DWORD>(3 * kPage), nullptr, &request));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(pages.memory[1], 0) << "nothing was read";

    DWORD bytes;
    // Two pages need only the first two entries, so the misaligned third is not looked at.
    EXPECT_TRUE(Finish(file, ReadFileScatter(file, segments, static_cast<DWORD>(2 * kPage), nullptr, &request),
                       &request, &bytes))
        << "entries past the count are not looked at";
    // This time the read filled the first page.
    EXPECT_NE(pages.memory[1], 0);
    CloseHandle(file);
}

}  // namespace
