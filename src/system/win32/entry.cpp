#include "system/win32/entry.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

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

void restore_code_page() {
  if (g_output_code_page != 0) ::SetConsoleOutputCP(g_output_code_page);
}

}  // namespace

void prepare_console() {
  // Alone on its console: a console made for this program when it started, which nobody reads.
  DWORD processes[2] = {};
  if (::GetConsoleWindow() != nullptr && ::GetConsoleProcessList(processes, 2) == 1) {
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
