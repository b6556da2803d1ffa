// The UCI front end: "uci" at the console (or as the first line) switches
// to it for the rest of the session.
#pragma once

// Answers "uci" and runs the UCI loop until "quit" or the end of input.
[[noreturn]] void run_uci();
