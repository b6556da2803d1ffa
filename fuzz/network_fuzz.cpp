// Net reader: a refused file leaves the net read into as it was; an accepted
// one is written back to the same bytes and evaluates a position within the
// bounds its weights promise. The input is tried as it is and with its
// checksum made right, so that the fuzzer reaches the checks behind it.
#include <vector>

#include "eval/nnue/network.h"
#include "fuzz_common.h"

namespace {

void try_bytes(const std::vector<uint8_t>& bytes) {
  static nnue::Network kept;
  const int hidden = kept.hidden;
  const size_t weights = kept.feature_weights.size();
  const nnue::NetStatus status = nnue::read_network(bytes.data(), bytes.size(), kept);
  if (status != nnue::NetStatus::OK) {
    FUZZ_CHECK(kept.hidden == hidden && kept.feature_weights.size() == weights,
               "a refused net (status %d) changed the net", static_cast<int>(status));
    return;
  }
  FUZZ_CHECK(nnue::write_network(kept) == bytes, "an accepted net is written back otherwise");
  nnue::Accumulator acc;
  nnue::refresh(kept, acc);
  const int score = nnue::evaluate(kept, acc, pos.to_move);
  FUZZ_CHECK(score > -2000000000 && score < 2000000000, "score %d out of range", score);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_engine_ready();
  std::vector<uint8_t> bytes(data, data + size);
  try_bytes(bytes);
  if (bytes.size() >= 8) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i + 4 < bytes.size(); ++i) {
      h ^= bytes[i];
      h *= 16777619u;
    }
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(h >> (8 * i));
    try_bytes(bytes);
  }
  return 0;
}
