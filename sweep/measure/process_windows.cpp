#include "measure/process.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <windows.h>

namespace sweep {

namespace {

std::atomic<int> interruption{0};

BOOL WINAPI NoteInterruption(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        interruption = 2;  // as SIGINT
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        interruption = 15;  // as SIGTERM
        return TRUE;
    default:
        return FALSE;
    }
}

// One argument as the C runtime's command-line parser reads it back:
// quoted when it holds white space or quotes, its quotes escaped, and the
// backslashes before a quote (or before the closing quote) doubled.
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

void WatchForInterruption() { SetConsoleCtrlHandler(NoteInterruption, TRUE); }

int Interruption() { return interruption; }

std::string CommandLineText(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty()) text += ' ';
        text += Quoted(argument);
    }
    return text;
}

ProcessOutcome RunProcess(const std::vector<std::string>& arguments, double timeoutS) {
    ProcessOutcome outcome;
    SECURITY_ATTRIBUTES inherited = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
        outcome.startError = LastErrorText("no pipe for the program's output");
        return outcome;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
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
    // The child starts suspended and is put in a job of its own before it
    // runs a single instruction, so that whatever it starts is in the job
    // too; the job ends them all when its last handle is closed, on every
    // way out of the sweep.
    const BOOL created = CreateProcessA(arguments[0].c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    if (!created) outcome.startError = LastErrorText("cannot run " + arguments[0]);
    CloseHandle(writeEnd);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (!created) {
        CloseHandle(readEnd);
        return outcome;
    }
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
            !AssignProcessToJobObject(job, process.hProcess)) {
            // A system that cannot put it in a job still ends the child
            // itself.
            CloseHandle(job);
            job = nullptr;
        }
    }
    ResumeThread(process.hThread);
    outcome.started = true;
    CloseHandle(process.hThread);
    // Ends the child and everything it started.
    auto endAll = [&]() {
        if (job == nullptr || !TerminateJobObject(job, 1)) TerminateProcess(process.hProcess, 1);
    };

    // A reading thread empties the pipe, so that the child never waits on
    // a full one, while this one watches the time and the interruptions.
    std::thread reader([&outcome, readEnd]() {
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) outcome.output.append(chunk, got);
    });
    const auto deadline = DeadlineAfter(timeoutS);
    bool killed = false;
    while (WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
        if (killed || !MustEndChild(&outcome, deadline)) continue;
        endAll();
        killed = true;
    }
    // What the child left running ends with it, and with it the last
    // holder of the pipe's writing end.
    if (job != nullptr) {
        TerminateJobObject(job, 1);
        CloseHandle(job);
    }
    reader.join();
    CloseHandle(readEnd);
    DWORD code = 0;
    if (!killed && GetExitCodeProcess(process.hProcess, &code)) outcome.exitCode = static_cast<int>(code);
    CloseHandle(process.hProcess);
    // A Ctrl-C reaches the child too: a run that ended while the sweep was
    // being interrupted does not count either.
    if (Interruption() != 0) outcome.interrupted = true;
    return outcome;
}

}  // namespace sweep
