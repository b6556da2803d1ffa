// The network's developer tools end to end: the self-play generator's
// shards (their records, their seeds, a run resumed), the trainer's net,
// and the refusals of both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tools/training_data.h"
#include "eval/nnue/network.h"
#include "process.h"

namespace {

ProcessResult tool(const std::string& dir, const std::vector<std::string>& args) {
  return run_process(GRELM_TOOL, args, "", dir, 120);
}

// The records of a shard; fails the test on a bad header or record.
std::vector<training::Sample> read_shard(const std::string& path) {
  const std::string bytes = read_file(path);
  std::vector<training::Sample> out;
  EXPECT_GT(bytes.size(), size_t{training::HEADER_BYTES}) << path;
  if (bytes.size() < training::HEADER_BYTES) return out;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_TRUE(training::header_ok(data)) << path;
  EXPECT_EQ((bytes.size() - training::HEADER_BYTES) % training::RECORD_BYTES, 0u) << path;
  for (size_t at = training::HEADER_BYTES; at + training::RECORD_BYTES <= bytes.size();
       at += training::RECORD_BYTES) {
    training::Sample s;
    EXPECT_TRUE(training::decode(data + at, s)) << path << " at " << at;
    out.push_back(s);
  }
  return out;
}

// Two shards of depth-1 games on two processes: every record a position
// with one king a side, past the random plies and the skipped ones, no
// mate score; a second run makes nothing, and a removed shard comes back
// byte for byte from its seed.
TEST(TrainingTools, GeneratorWritesShardsAndResumes) {
  const std::string dir = make_temp_dir();
  const ProcessResult first = tool(dir, {"datagen", "data", "2", "1", "2", "9"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string shard0 = read_file(dir + "/data/shard-00000.gdat");
  const std::string shard1 = read_file(dir + "/data/shard-00001.gdat");
  int wins = 0, scored = 0;
  for (const char* name : {"shard-00000.gdat", "shard-00001.gdat"}) {
    const std::vector<training::Sample> samples = read_shard(dir + "/data/" + std::string(name));
    EXPECT_GT(samples.size(), 100u) << name;
    for (const training::Sample& s : samples) {
      int kings[2] = {0, 0};
      const int count = __builtin_popcountll(s.occupancy);
      for (int k = 0; k < count; ++k)
        if (s.piece[k] % 6 == training::R_KING) ++kings[s.piece[k] / 6];
      EXPECT_EQ(kings[0], 1);
      EXPECT_EQ(kings[1], 1);
      EXPECT_GE(s.ply, 10);  // six random plies at least, then four skipped
      EXPECT_LT(s.score, 20000);
      EXPECT_GT(s.score, -20000);
      wins += s.result != 0;
      scored += s.score != 0;
    }
  }
  EXPECT_GT(wins, 0);
  EXPECT_GT(scored, 100);  // the strong search's scores, not a constant

  const ProcessResult again = tool(dir, {"datagen", "data", "2", "1", "2", "9"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");  // no shard was made
  std::remove((dir + "/data/shard-00001.gdat").c_str());
  const ProcessResult resumed = tool(dir, {"datagen", "data", "2", "1", "1", "9"});
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.err.rfind("shard 1:", 0), 0u) << resumed.err;
  EXPECT_EQ(read_file(dir + "/data/shard-00000.gdat"), shard0);
  EXPECT_EQ(read_file(dir + "/data/shard-00001.gdat"), shard1);

  // With the built-in net the same seed plays other games: the scores are
  // the net's mean with the hand-written evaluation.
  const ProcessResult with_net =
      tool(dir, {"datagen", "--net", "embedded", "net", "1", "1", "1", "9"});
  ASSERT_EQ(with_net.status, 0) << with_net.err;
  EXPECT_GT(read_shard(dir + "/net/shard-00000.gdat").size(), 100u);
  EXPECT_NE(read_file(dir + "/net/shard-00000.gdat"), shard0);

  // The trainer reads the directory and writes a net the engine loads.
  const ProcessResult trained =
      tool(dir, {"train", "--hidden", "32", "--epochs", "2", "--threads", "2", "--batch", "256",
                 "--scale", "400", "net.gnn", "data"});
  ASSERT_EQ(trained.status, 0) << trained.err;
  EXPECT_NE(trained.out.find("scale 400"), std::string::npos) << trained.out;
  EXPECT_NE(trained.out.find("epoch 2 "), std::string::npos) << trained.out;
  EXPECT_NE(trained.out.find("wrote net.gnn"), std::string::npos) << trained.out;
  nnue::Network net;
  EXPECT_EQ(nnue::load_network_file((dir + "/net.gnn").c_str(), net), nnue::NetStatus::OK);
  EXPECT_EQ(net.hidden, 32);
}

TEST(TrainingTools, RefuseBadArgumentsAndData) {
  const std::string dir = make_temp_dir();
  uint8_t header[training::HEADER_BYTES];
  training::write_header(header);
  const std::string good_header(reinterpret_cast<const char*>(header), sizeof header);
  write_file(dir + "/cut.gdat", good_header + std::string(20, '\0'));
  write_file(dir + "/foreign.gdat", std::string(48, 'x'));
  std::string bad_piece(training::RECORD_BYTES, '\0');
  bad_piece[0] = 1;     // one piece on a1
  bad_piece[8] = 0x0C;  // of kind 12
  write_file(dir + "/piece.gdat", good_header + bad_piece);
  write_file(dir + "/file", "");
  const std::vector<std::string> cases[] = {
      {"datagen"},
      {"datagen", "d"},
      {"datagen", "d", "0"},
      {"datagen", "d", "1", "0"},
      {"datagen", "d", "1", "3", "7"},
      {"datagen", "d", "1", "3", "1", "x"},
      {"datagen", "file", "1"},
      {"datagen", "--net"},
      {"datagen", "--net", "embedded"},
      {"datagen", "--net", "missing.gnn", "d", "1"},
      {"datagen", "--net", "cut.gdat", "d", "1"},
      {"train"},
      {"train", "net.gnn"},
      {"train", "net.gnn", "missing.gdat"},
      {"train", "net.gnn", "cut.gdat"},
      {"train", "net.gnn", "foreign.gdat"},
      {"train", "net.gnn", "piece.gdat"},
      {"train", "--hidden", "40", "net.gnn", "cut.gdat"},
      {"train", "--threads", "7", "net.gnn", "cut.gdat"},
      {"train", "--lr", "2", "net.gnn", "cut.gdat"},
      {"train", "--scale", "99", "net.gnn", "cut.gdat"},
      {"train", "--epochs", "net.gnn", "cut.gdat"},
  };
  for (const auto& args : cases) {
    const ProcessResult r = tool(dir, args);
    EXPECT_EQ(r.status, 2) << args.size() << " " << args.back();
    EXPECT_NE(r.err, "") << args.back();
  }
  EXPECT_EQ(read_file(dir + "/net.gnn"), "");  // no net was written
}

}  // namespace
