// Repetition detection over the key history.
#pragma once

// True when the current position counts as repeated.
bool repeated_position();
