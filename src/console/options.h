// Command-line options.
#pragma once

void parse_args(int argc, char** argv);
