// Start-up, the command loop, the line reader and command files.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int PATH_CAPACITY = 256;  // path texts hold at most 255 characters
constexpr int LINE_CAPACITY = 256;  // console lines hold at most 255 characters
constexpr int MAX_COMMAND_FILES = 8;

struct ConsoleState {
  FILE* command_files[MAX_COMMAND_FILES + 1] = {};  // slots 1..8; slot command_depth is read
  int32_t command_depth = 0;                        // command files open, 0..8
  // Per slot: files opened in turn by a last line that closed its own file
  // (see push_command_file); they count toward the 8 as if still open.
  int32_t chained_files[MAX_COMMAND_FILES + 1] = {};
  bool diagram_on = false;                       // diagram before each prompt and after moves
  char book_path[PATH_CAPACITY] = "grelm.obk";   // opening-book file
  char option_read_path[PATH_CAPACITY] = "";     // command file from the command line
  char option_restore_path[PATH_CAPACITY] = "";  // save file from the command line
  bool input_ended = false;  // standard input itself reached its end (set by read_line)
};

extern ConsoleState console;

// Reads one line of at most capacity - 1 characters and trims it; asked for
// standard input while a command file is open, reads that file instead.
// Returns false when the line was longer and has been cut.
bool read_line(char* buffer, int capacity, FILE* stream);

// Reads the answer to a file-name prompt into name (PATH_CAPACITY bytes).
// A name too long to hold is refused with a message naming what, rather
// than cut, since a cut name would open some other file; false then.
bool read_file_name(char* name, const char* what);
void push_command_file(const char* name);
// True when the line's first word is one of the console's commands or one
// of the xboard words left to the fallback: under protocol 2 such a line is
// a command before it is a move ("edit" is no pawn taking on d-something).
bool names_a_command(const char* text);
void trim_blanks(char* text);
void print_banner();
void print_help();
[[noreturn]] void exit_program(int status);

// Allocates the transposition table from tt.tt_megabytes, or ends the
// program with the allocation message; the size report follows when
// thinking is shown.
void allocate_table_or_exit();
void print_tt_report();
// Allocates the table anew at megabytes. When that much cannot be had the
// table goes back to its former size (the program ends if even that fails)
// and the answer is false, for the caller to tell the user.
bool resize_table(int32_t megabytes);

// The whole program: start-up, then the command loop.
[[noreturn]] void run_program(int argc, char** argv);
