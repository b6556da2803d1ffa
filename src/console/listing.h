// The PGN listing of the game and the relay of "gameend.txt".
#pragma once

// The pgnout command: asks for a file name (a command file answers when one
// is open) and appends the listing to it.
void list_game();

// Appends the listing of the game record to path, whole or not at all, and
// shows the moves on standard output; returns false after reporting a failed
// open or write.
bool append_listing(const char* path);

// The result command's relay: every complete, non-empty line of
// "gameend.txt" goes out as "tellics <line>".
void announce_game_end();
