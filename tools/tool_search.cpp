// grelm-tool search: placeholder until the search is available.
#include <cstdio>

int tool_search(int, char**) {
  std::fprintf(stderr, "grelm-tool: search: not available\n");
  return 2;
}
