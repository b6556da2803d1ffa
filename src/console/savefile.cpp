// Placeholder until saved games land.
#include "console/savefile.h"

char save_path[PATH_CAPACITY] = "";

void save_game() {}
void restore_game(const char*) {}
