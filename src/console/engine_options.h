// The engine's options, declared once: UCI's "option" lines, xboard's
// "feature option=" lines, the console's style command and the command
// line's -style all read this table, and every value goes through its setter.
#pragma once

#include <cstdint>
#include <string>

// FILE is a string that names a file: xboard offers a file chooser for it.
enum class OptionKind { SPIN, CHECK, STRING, FILE, BUTTON, COMBO };

struct EngineOption {
  const char* name;          // as the front ends show it
  OptionKind kind;           // UCI's types; xboard's -spin, -check, -string, -button, -combo
  const char* default_text;  // the value a fresh process has, as UCI shows it
  int64_t min, max;          // SPIN: the range
  const char* choices[3];    // COMBO: the values, null after the last
  bool on_xboard;            // offered to xboard (its own memory command sizes the table)
  const char* what;          // what it sets, in a few words
  // The current value as text.
  std::string (*current)();
  // Sets the option from text (a button ignores it). False, changing
  // nothing, with the reason in why.
  bool (*set)(const std::string& text, std::string& why);
};

constexpr int ENGINE_OPTION_COUNT = 12;
extern const EngineOption ENGINE_OPTIONS[ENGINE_OPTION_COUNT];

// Reads a whole decimal number (a number beyond 64 bits reads as the
// nearest that fits); false for anything else.
bool whole_number(const std::string& text, int64_t& value);

// The option of that name, matched without regard to case; null for none.
const EngineOption* find_engine_option(const std::string& name);

// "option name NAME type ..." for UCI.
std::string uci_option_line(const EngineOption& option);

// "feature option=\"NAME -KIND ...\"" for xboard, with the current value.
std::string xboard_option_line(const EngineOption& option);
