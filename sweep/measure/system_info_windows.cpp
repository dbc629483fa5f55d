/*
 * Answers the same platform questions on Windows through Win32 calls. The version comes from
 * ntdll's RtlGetVersion, found at run time. The file system is the name of the volume that holds
 * the path. Each function falls back to "Windows", an empty string or 80 columns when its call
 * fails.
 */
#include "measure/system_info.h"

#include <windows.h>

namespace sweep {

std::string HostName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    // On success GetComputerNameA leaves in size the length of the name without its terminator.
    return GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}

std::string OsDescription() {
    // The version the system reports of itself, not the one the
    // compatibility layer gives programs; and Wine says so where it runs.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    using WineVersion = const char*(CDECL*)();
    std::string text = "Windows";
    if (ntdll == nullptr) return text;
    // The function is looked up by name, and its version is added only when it is found and
    // returns status 0.
    const auto getVersion = reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (getVersion != nullptr && getVersion(&version) == 0) {
        text += " " + std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) +
                " build " + std::to_string(version.dwBuildNumber);
    }
    // Only Wine's ntdll exports wine_get_version; where it is found, its text is appended in
    // parentheses.
    const auto wine = reinterpret_cast<WineVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    if (wine != nullptr) text += std::string(" (Wine ") + wine() + ")";
    // The machine is appended as x86_64 without asking the system.
    return text + " x86_64";
}

std::string FileSystemOf(const std::string& path) {
    char full[MAX_PATH];
    // A relative path is made absolute first, then GetVolumePathNameA gives the root of its
    // volume, such as "C:\", whose file system name is returned.
    if (GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr) == 0) return std::string();
    char volume[MAX_PATH];
    if (!GetVolumePathNameA(full, volume, MAX_PATH)) return std::string();
    char name[MAX_PATH + 1] = {};
    if (!GetVolumeInformationA(volume, nullptr, 0, nullptr, nullptr, nullptr, name, sizeof name)) return std::string();
    return name;
}

std::string DefaultProgramPath() {
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    // A length of MAX_PATH or more means the path was cut short, so only the bare name is
    // returned.
    if (length == 0 || length >= MAX_PATH) return "zuzuzavev.exe";
    std::string path(self, length);
    // Either separator ends the folder; when neither is found, npos + 1 is 0 and the bare name
    // remains.
    return path.substr(0, path.find_last_of("\\/") + 1) + "zuzuzavev.exe";
}

int64_t UnbufferedUnit() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

size_t OutputColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) != 0) {
        // The width of the visible window, not of the buffer: Left and Right are both inclusive,
        // so a window from 0 to 119 gives 120.
        return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    }
    return 80;
}

bool ErrorIsTerminal() {
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console handle, so standard error redirected to a file or
    // pipe gives false.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace sweep
