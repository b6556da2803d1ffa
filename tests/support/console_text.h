// Texts the program prints at the console, for the end-to-end tests.
#pragma once

#include <string>

inline const std::string BANNER =
    "\n"
    "Grelm version 1.5\n"
    "A chess engine for the console and for xboard front ends.\n"
    "Free software, written by the Grelm developers.\n"
    "\n";

inline const std::string PROMPT = "Grelm> ";
