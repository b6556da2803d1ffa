// grelm-tool eval: placeholder until evaluation is available.
#include <cstdio>

int tool_eval(int, char**) {
  std::fprintf(stderr, "grelm-tool: eval: not available\n");
  return 2;
}
