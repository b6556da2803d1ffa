// Placeholder until the listing lands.
#include "console/listing.h"

void list_game() {}
void announce_game_end() {}
