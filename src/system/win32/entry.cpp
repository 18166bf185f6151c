#include "system/win32/entry.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>

#include "system/win32/wide.h"

namespace glimmora::system::win32 {

std::vector<std::string> utf8_arguments(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(narrow(argv[i]));
  return arguments;
}

namespace {

UINT g_output_code_page = 0;

// The name of the program that started this one ("explorer.exe"), or "" when it is not known.
std::wstring parent_name() {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  const DWORD self = ::GetCurrentProcessId();
  DWORD parent = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  }
  std::wstring name;
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more && parent != 0;
       more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == parent) name = entry.szExeFile;
  }
  ::CloseHandle(snapshot);
  return name;
}

void restore_code_page() {
  if (g_output_code_page != 0) ::SetConsoleOutputCP(g_output_code_page);
}

}  // namespace

void prepare_console() {
  // Alone on a console that Windows made for it because Explorer started it: nobody reads that one.
  // (Alone is not enough: Wine gives a program started from a Linux terminal a console of its own.)
  DWORD processes[2] = {};
  if (::GetConsoleWindow() != nullptr && ::GetConsoleProcessList(processes, 2) == 1 &&
      ::CompareStringOrdinal(parent_name().c_str(), -1, L"explorer.exe", -1, TRUE) == CSTR_EQUAL) {
    ::FreeConsole();
    // What the program writes goes nowhere rather than failing.
    std::freopen("NUL", "rb", stdin);
    std::freopen("NUL", "wb", stdout);
    std::freopen("NUL", "wb", stderr);
    return;
  }
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  const UINT code_page = ::GetConsoleOutputCP();
  if (code_page != 0 && code_page != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
    g_output_code_page = code_page;
    std::atexit(restore_code_page);
  }
}

}  // namespace glimmora::system::win32
