// The process entry point: hands the arguments (without the program's name) and the two standard
// streams to cli::Main, and is the one place that prints a failure and sets the exit status.
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/main.h"

int main(int argc, char** argv) {
  // A closed standard output (`corvane run ... | head`, a dead log shipper) must not end a run:
  // a write to it then fails like any other failed run-log append, and the run goes on.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  auto st = corvane::cli::Main(args, std::cout, std::cerr);
  std::cout.flush();
  if (!st) {
    std::cerr << "corvane: " << st.error().message() << '\n';
    return 1;
  }
  return 0;
}
