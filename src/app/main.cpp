/*
 * Passes the command line to program_main and returns its exit status.
 */
#include "app/program_main.h"

int main(int argc, char** argv) {
  return glimmora::app::program_main(argc, argv);
}
