// The program behind the entry point of each operating system (main, wmain): the arguments in UTF-8.
#pragma once

namespace glimmora::app {

int program_main(int argc, char** argv);

}  // namespace glimmora::app
