// Saved games.
#pragma once

#include "console/console.h"

extern char save_path[PATH_CAPACITY];

void save_game();
// With a name restores without asking; with nullptr asks for the name.
void restore_game(const char* name);
