// Saved games: the whole state of play in one binary file.
//
// The file is the 11-byte magic "grelmsave 1" followed by the saved variables
// in a fixed order, each written field by field in little-endian form, every
// table whole (stale entries included), 34910 bytes in all. A restored
// process carries on exactly where the saved one stood.
#pragma once

#include "console/console.h"

constexpr int SAVE_FILE_SIZE = 34910;

// Name of the save file last used; shared by saving and restoring.
extern char save_path[PATH_CAPACITY];

// The save command: asks for a name (a command file answers when one is
// open) and writes the file.
void save_game();

// With a name restores without asking; with nullptr asks for the name.
void restore_game(const char* name);

// Writes the current state to path, through a temporary file beside it that
// is renamed into place, so a failed save leaves an earlier file whole. A
// write-protected file is refused; a link is followed to the file it names,
// whose permissions stay. A Chess960 game is refused: the file holds only
// the standard game's castlings. Returns false after reporting the failure
// on stderr.
bool write_save_file(const char* path);

// Restores the state from path. The whole file is read and checked before
// anything changes; returns false, with the state untouched, after reporting
// why on stderr.
bool read_save_file(const char* path);
