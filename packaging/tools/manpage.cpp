// Build tool: writes the manual page glimmora(6), made from the program's tables of options.
// Usage: glimmora-manpage OUTPUT
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/manual.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argc > 0 ? argv[0] : "glimmora-manpage");
    return 64;
  }
  const std::string out = argv[1];
  const std::string temp = out + ".tmp";
  try {
    const std::string page = glimmora::app::manual_page(glimmora::app::build_date_iso());
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + temp + ": " + std::strerror(errno));
    const bool written = std::fwrite(page.data(), 1, page.size(), f) == page.size();
    if (std::fclose(f) != 0 || !written) {
      std::remove(temp.c_str());
      throw std::runtime_error("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), out.c_str()) != 0) {
      const std::string why = std::strerror(errno);
      std::remove(temp.c_str());
      throw std::runtime_error("cannot rename " + temp + " to " + out + ": " + why);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "glimmora-manpage: %s\n", e.what());
    return 1;
  }
  return 0;
}
