// Placeholder until the engine's turn and the play commands land.
#include "console/play.h"

void engine_turn() {}
void cmd_xboard() {}
void cmd_nodes() {}
void cmd_nps() {}
void cmd_post() {}
void cmd_white() {}
void cmd_black() {}
void cmd_book() {}
void cmd_force() {}
void cmd_go() {}
void cmd_time(const char*) {}
void cmd_otim(const char*) {}
void cmd_level(const char*) {}
void cmd_result() {}
