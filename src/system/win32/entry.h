// The start of a Windows program with a wide entry point (wmain, wWinMain): its arguments in UTF-8,
// and its console made ready for the program's text.
#pragma once

#include <string>
#include <vector>

namespace glimmora::system::win32 {

// The arguments of wmain in UTF-8.
std::vector<std::string> utf8_arguments(int argc, wchar_t** argv);

// For a console program: standard output and error write bytes as they are (no "\n" made "\r\n"), a
// console shows them as UTF-8 (its code page put back when the program ends), and a console that
// Windows opened for this program alone, because it was started from Explorer or a shortcut, is let
// go at once, so that no empty console window stays on the screen.
void prepare_console();

}  // namespace glimmora::system::win32
