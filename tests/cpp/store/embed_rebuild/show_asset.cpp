// Prints the embedded file named on the command line, or "(missing)".
#include <cstdio>

#include "store/embedded_pages.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto bytes = quorvex::store::embedded_pages().load(argv[1]);
  std::fputs(bytes ? bytes->c_str() : "(missing)", stdout);
  return 0;
}
