// The PGN listing of the game and the relay of "gameend.txt".
#pragma once

void list_game();
void announce_game_end();
