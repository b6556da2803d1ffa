/*
 * Starts either the benchmark or the normal program.
 */
#include <cstring>

#include "console/bench.h"
#include "console/console.h"

int main(int argc, char** argv) {
  // For "grelm bench 12", run_bench gets only "12".
  if (argc >= 2 && std::strcmp(argv[1], "bench") == 0) return run_bench(argc - 2, argv + 2);
  run_program(argc, argv);
}
