// Saves the administrator password over and over, as the password change
// does, until it is killed: the end-to-end fault test kills it at every
// moment of a save and reads what is left of Option.ini.
//   option_save_loop OPTION_INI
// Before each save it writes the save's number n to standard output; the
// password saved is then "pw-<n>".
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "config/SysOptionUnit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OPTION_INI\n", argv[0]);
    return 2;
  }
  TSysOption options(argv[1]);
  options.Load();
  for (unsigned long n = 1;; ++n) {
    const std::string line = std::to_string(n) + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return 1;
    try {
      options.SetPassword("pw-" + std::to_string(n));
      options.Save();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
}
