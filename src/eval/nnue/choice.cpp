// The net in use and the net built into the program. The embedded net's
// bytes are the file the build names (GRELM_NET_FILE), assembled in as they
// are, so the program needs no file beside it.
#include "eval/nnue/choice.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifndef GRELM_NET_FILE
#error "GRELM_NET_FILE names the net file to build in"
#endif

asm(".section .rodata\n"
    ".balign 64\n"
    ".globl grelm_embedded_net\n"
    "grelm_embedded_net:\n"
    ".incbin \"" GRELM_NET_FILE
    "\"\n"
    ".globl grelm_embedded_net_end\n"
    "grelm_embedded_net_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const uint8_t grelm_embedded_net[];
extern "C" const uint8_t grelm_embedded_net_end[];

namespace nnue {

namespace {

// The net read last; active_net points at it while it is in use.
Network chosen;

}  // namespace

NetStatus use_embedded_net() {
  active_net = nullptr;
  const size_t size = static_cast<size_t>(grelm_embedded_net_end - grelm_embedded_net);
  const NetStatus status = read_network(grelm_embedded_net, size, chosen);
  if (status == NetStatus::OK) active_net = &chosen;
  return status;
}

NetStatus use_net_file(const char* path) {
  active_net = nullptr;
  const NetStatus status = load_network_file(path, chosen);
  if (status == NetStatus::OK) active_net = &chosen;
  return status;
}

void use_no_net() { active_net = nullptr; }

NetStatus choose_net(const char* name) {
  if (std::strcmp(name, "none") == 0) {
    use_no_net();
    return NetStatus::OK;
  }
  if (std::strcmp(name, "embedded") == 0) return use_embedded_net();
  return use_net_file(name);
}

const char* default_net_name() { return NET_BY_DEFAULT ? "embedded" : "none"; }

}  // namespace nnue
