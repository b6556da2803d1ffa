// Which net the strong style evaluates with: the one built into the
// program, one read from a file, or none (the hand-written evaluation).
#pragma once

#include "eval/nnue/network.h"

namespace nnue {

// The net built into the program, checked as a file is; OK once its bytes
// have been read.
NetStatus use_embedded_net();
// A net file. On any fault no net is in use afterwards, so the strong style
// falls back to the hand-written evaluation; the status says why.
NetStatus use_net_file(const char* path);
void use_no_net();

// The choice by name, as the options give it: "none" for the hand-written
// evaluation, "embedded" for the built-in net, anything else a net file.
// The name the choice's default has.
NetStatus choose_net(const char* name);
const char* default_net_name();
// The front ends' words after a refused net: "The net NAME <status>" then this.
constexpr const char* NET_FALLBACK_NOTE = "the strong style uses the hand-written evaluation";

// Whether the embedded net is the one in use by default, when no option
// names one: it is, since a match showed the strong style stronger with it
// (doc/network.md).
constexpr bool NET_BY_DEFAULT = true;

}  // namespace nnue
