// Placeholder until the command-line options land.
#include "console/options.h"

void parse_args(int, char**) {}
