// Placeholder until repetition detection lands.
#include "hash/repetition.h"

bool repeated_position() { return false; }
