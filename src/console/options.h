// Command-line options.
#pragma once

void parse_args(int argc, char** argv);

// Sets book_path to the book read when none is named: grelm.obk in the
// working directory when it is there, else the book installed with the
// program, if there is one (else grelm.obk all the same).
void find_default_book();
