// The entry point on Windows: the command line as Windows gives it (UTF-16), passed on in UTF-8.
#include <string>
#include <vector>

#include "app/program_main.h"
#include "system/win32/entry.h"

int wmain(int argc, wchar_t** argv) {
  using namespace glimmora;
  system::win32::prepare_console();
  std::vector<std::string> arguments = system::win32::utf8_arguments(argc, argv);
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return app::program_main(argc, pointers.data());
}
