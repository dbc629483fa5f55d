#include "measure/process.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <chrono>
#include <string>
#include <vector>

#include <windows.h>

#include "measure/child_watch.h"

namespace sweep {

namespace {

std::atomic<int> interruption{0};

// The console's event as the signal it stands for: 2 as SIGINT, 15 as
// SIGTERM; 0 for one the sweep leaves to the system.
int SignalOf(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return 2;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return 15;
    default:
        return 0;
    }
}

BOOL WINAPI NoteInterruption(DWORD event) {
    const int signal = SignalOf(event);
    if (signal != 0) interruption = signal;
    return signal != 0 ? TRUE : FALSE;
}

BOOL WINAPI EndAtOnce(DWORD event) {
    const int signal = SignalOf(event);
    if (signal != 0) ExitProcess(static_cast<UINT>(128 + signal));
    return FALSE;
}

std::string Quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::string LastErrorText(const std::string& what) { return what + " (error " + std::to_string(GetLastError()) + ")"; }

}  // namespace

void WatchForInterruption() {
    SetConsoleCtrlHandler(EndAtOnce, FALSE);
    SetConsoleCtrlHandler(NoteInterruption, TRUE);
}

void EndOnInterruption() { SetConsoleCtrlHandler(EndAtOnce, TRUE); }

int Interruption() { return interruption; }

int64_t MonotonicNs() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) frequency.QuadPart = 1000000000;
    QueryPerformanceCounter(&now);
    // As the program converts its counter: ticks times nanoseconds per tick.
    return static_cast<int64_t>(static_cast<double>(now.QuadPart) * (1e9 / static_cast<double>(frequency.QuadPart)));
}

// Windows gives a program its standard handles whether or not it was
// started with them, and has no signal for a pipe nobody reads: a write to
// one fails, which the sweep reports.
bool GuardStandardStreams() { return true; }

std::string CommandLineText(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty()) text += ' ';
        text += Quoted(argument);
    }
    return text;
}

namespace {

}  // namespace

// A started child, with the read end of its standard output and error.
// It is in a job of its own, with whatever it starts: the job is made to
// end them all when its last handle is closed, which the system does on
// every way out of the sweep, a kill included (the handle is not
// inherited, so no child keeps the job alive).
struct Child {
    HANDLE process = nullptr;
    HANDLE job = nullptr;  // nullptr when the system could not give it one
    HANDLE output = nullptr;
};

void ChildRelease::operator()(Child* child) const { delete child; }

namespace {

// The job for a suspended child, before it runs a single instruction;
// nullptr when there can be none (a system that cannot put it in a job
// still ends the child itself).
HANDLE JobFor(HANDLE process) {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, process)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// A variable's name in upper case: Windows' names ignore case.
std::string NameOf(const std::string& variable) {
    std::string name = variable.substr(0, variable.find('=', 1));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The sweep's environment with each "NAME=value" of added in place of a
// variable of that name, and without those named alone ("NAME"), as the
// block CreateProcess takes: sorted by name,
// each string ended by a null and the block by another. Empty when nothing
// is added: the child then inherits the sweep's own.
std::string EnvironmentBlock(const std::vector<std::string>& added) {
    if (added.empty()) return std::string();
    std::vector<std::string> all;
    LPCH strings = GetEnvironmentStringsA();
    for (const char* entry = strings; entry != nullptr && *entry != '\0'; entry += std::strlen(entry) + 1) {
        const std::string text = entry;
        const bool replaced = std::any_of(added.begin(), added.end(),
                                          [&](const std::string& one) { return NameOf(one) == NameOf(text); });
        if (!replaced) all.push_back(text);
    }
    if (strings != nullptr) FreeEnvironmentStringsA(strings);
    for (const std::string& one : added) {
        if (one.find('=', 1) != std::string::npos) all.push_back(one);
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const std::string& a, const std::string& b) { return NameOf(a) < NameOf(b); });
    std::string block;
    for (const std::string& variable : all) block += variable + '\0';
    return block + '\0';
}

// Starts the child suspended with its output on a pipe and standard input
// on NUL, puts it in its job and lets it run; false with the reason.
bool StartChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, Child* child,
                std::string* error) {
    SECURITY_ATTRIBUTES inherited = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&child->output, &writeEnd, &inherited, 0)) {
        *error = LastErrorText("no pipe for the program's output");
        return false;
    }
    SetHandleInformation(child->output, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0,
                               nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    std::string commandLine = CommandLineText(arguments);
    std::string block = EnvironmentBlock(environment);
    const BOOL created = CreateProcessA(arguments[0].c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED, block.empty() ? nullptr : &block[0], nullptr, &startup,
                                        &process);
    if (!created) *error = LastErrorText("cannot run " + arguments[0]);
    CloseHandle(writeEnd);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (!created) {
        CloseHandle(child->output);
        return false;
    }
    child->process = process.hProcess;
    child->job = JobFor(process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    return true;
}

// Ends the child and everything it started.
void EndAll(const Child& child) {
    if (child.job == nullptr || !TerminateJobObject(child.job, 1)) TerminateProcess(child.process, 1);
}

bool HasEnded(const Child& child) { return WaitForSingleObject(child.process, 0) == WAIT_OBJECT_0; }

// Reads what the pipe holds without waiting for more; false at its end,
// when every writer is gone. *got says whether anything came.
bool ReadAvailable(HANDLE output, std::vector<char>* chunk, size_t cap, ProcessOutcome* outcome, bool* got) {
    DWORD available = 0;
    *got = false;
    if (!PeekNamedPipe(output, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    DWORD read = 0;
    const DWORD want = available < chunk->size() ? available : static_cast<DWORD>(chunk->size());
    if (!ReadFile(output, chunk->data(), want, &read, nullptr)) return false;
    KeepOutput(chunk->data(), read, cap, outcome);
    *got = read > 0;
    return true;
}

// Reads the child's output until it ends or reading must stop; whether the
// sweep killed the child. Every pass, whether data came or not, checks the
// limits, so that a child that floods its output is stopped all the same.
bool ReadOutputOf(const Child& child, std::chrono::steady_clock::time_point deadline, size_t cap,
                  ProcessOutcome* outcome) {
    ChildWatch watch(deadline, outcome);
    std::vector<char> chunk(size_t{64} << 10);
    bool ended = false;
    while (true) {
        bool got = false;
        if (!ReadAvailable(child.output, &chunk, cap, outcome, &got)) break;
        // A short wait when the pipe is empty: on the child while it runs,
        // which returns early when the child ends.
        if (!got && ended) {
            Sleep(10);
        } else if (!got) {
            WaitForSingleObject(child.process, 10);
        }
        ended = HasEnded(child);
        const ReadingStep step = watch.Next(ended);
        if (step == ReadingStep::Stop) break;
        if (step == ReadingStep::EndChild) EndAll(child);
        // What it left running, holding its output.
        if (step == ReadingStep::EndLeftovers && child.job != nullptr) TerminateJobObject(child.job, 1);
    }
    return watch.Killed();
}

// Waits for a child that closed its output, within the same limits, notes
// its end, then ends what it left running in its job; its exit code, -1
// when the sweep killed it.
int Reap(const Child& child, std::chrono::steady_clock::time_point deadline, bool killed, ProcessOutcome* outcome) {
    while (WaitForSingleObject(child.process, 50) == WAIT_TIMEOUT) {
        if (killed || !MustEndChild(outcome, deadline)) continue;
        EndAll(child);
        killed = true;
    }
    NoteChildEnded(outcome);
    if (child.job != nullptr) {
        TerminateJobObject(child.job, 1);
        CloseHandle(child.job);
    }
    DWORD code = 0;
    return !killed && GetExitCodeProcess(child.process, &code) ? static_cast<int>(code) : -1;
}

}  // namespace

StartedChild StartChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                        std::string* error) {
    StartedChild child(new Child);
    if (!StartChild(arguments, environment, child.get(), error)) child.reset();
    return child;
}

bool ReadOutput(const Child& child, std::chrono::steady_clock::time_point deadline, size_t cap,
                ProcessOutcome* outcome) {
    return ReadOutputOf(child, deadline, cap, outcome);
}

void EndChild(Child* child, std::chrono::steady_clock::time_point deadline, bool killed, ProcessOutcome* outcome) {
    CloseHandle(child->output);
    outcome->exitCode = Reap(*child, deadline, killed, outcome);
    CloseHandle(child->process);
    // A Ctrl-C reaches the child too: a run that ended while the sweep was
    // being interrupted does not count either.
    if (Interruption() != 0) outcome->interrupted = true;
}

bool MayRun(const std::string&) { return true; }

}  // namespace sweep
