// Argument reading shared by the developer tool's subcommands.
#pragma once

// A number of decimal digits only, from low to high; false for anything else.
inline bool read_bounded(const char* text, int low, int high, int& out) {
  if (*text == '\0') return false;
  int value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > high) return false;
  }
  if (value < low) return false;
  out = value;
  return true;
}
