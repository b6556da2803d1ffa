// grelm-tool train [OPTIONS] OUT DATA...: trains the evaluation network on
// the generator's positions (training_data.h) and writes the quantised net
// (eval/nnue/network.h) to OUT. DATA are files or directories, whose .gdat
// files are all read.
//
//   --hidden N    hidden units a side, 32..1024, a multiple of 32 (256)
//   --epochs N    passes over the training positions (12)
//   --lambda P    per cent of the target taken from the game's result,
//                 the rest from the score (30)
//   --threads N   1..6 (6)
//   --batch N     positions a step (16384)
//   --lr X        Adam's step size (0.001); a tenth of it for the last
//                 quarter of the epochs
//   --seed N      of the start weights and the shuffles (1)
//   --scale K     centipawns of the sigmoid's unit, 100..1000 (250)
//
// The model is the net in floating point: the hidden units clipped to 0..1,
// the prediction sigmoid(output x SCALE / K) with K = 250 centipawns by
// default (the scale at which the generator's scores best foretell its
// results with the hand-written evaluation), the
// loss the squared difference from the target
//   lambda x result + (1 - lambda) x sigmoid(score / K),
// both from the side to move's view. One position in VALIDATION_EVERY is kept
// out of training to measure the error on positions not trained on. The
// weights are bounded so that the quantised net keeps the reader's bounds.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/position.h"
#include "eval/eval.h"
#include "eval/nnue/network.h"
#include "eval/strong_terms.h"
#include "fen.h"
#include "training_data.h"

namespace {

// The sigmoid's unit in centipawns, for the targets and the predictions;
// set once by the options.
double K = 250.0;
constexpr int VALIDATION_EVERY = 50;
constexpr int MAX_THREADS = 6;
constexpr float FEATURE_BOUND = static_cast<float>(nnue::MAX_FEATURE_WEIGHT - 1) / nnue::QA;
constexpr float OUTPUT_BOUND = static_cast<float>(nnue::MAX_OUTPUT_WEIGHT - 1) / nnue::QB;
constexpr float BIAS_BOUND = static_cast<float>(nnue::MAX_OUTPUT_BIAS - 1) / (nnue::QA * nnue::QB);

struct Options {
  int hidden = 256;
  int epochs = 12;
  int lambda = 30;
  int threads = 6;
  int batch = 16384;
  double lr = 0.001;
  uint64_t seed = 1;
  int scale = 250;
  std::string out;
  std::vector<std::string> data;
};

int usage() {
  std::fprintf(stderr,
               "usage: grelm-tool train [--hidden N] [--epochs N] [--lambda P] [--threads N]\n"
               "                        [--batch N] [--lr X] [--seed N] [--scale K] OUT DATA...\n");
  return 2;
}

bool read_number(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

bool parse(int argc, char** argv, Options& o) {
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    long n = 0;
    if (a == "--hidden" && read_number(v, 32, nnue::MAX_HIDDEN, n) && n % 32 == 0)
      o.hidden = static_cast<int>(n);
    else if (a == "--epochs" && read_number(v, 1, 1000, n))
      o.epochs = static_cast<int>(n);
    else if (a == "--lambda" && read_number(v, 0, 100, n))
      o.lambda = static_cast<int>(n);
    else if (a == "--threads" && read_number(v, 1, MAX_THREADS, n))
      o.threads = static_cast<int>(n);
    else if (a == "--batch" && read_number(v, 1, 1 << 20, n))
      o.batch = static_cast<int>(n);
    else if (a == "--seed" && read_number(v, 0, 1000000000, n))
      o.seed = static_cast<uint64_t>(n);
    else if (a == "--scale" && read_number(v, 100, 1000, n))
      o.scale = static_cast<int>(n);
    else if (a == "--lr") {
      char* end = nullptr;
      o.lr = std::strtod(v, &end);
      if (end == v || *end != '\0' || !(o.lr > 0 && o.lr < 1)) return false;
    } else {
      return false;
    }
  }
  if (rest.size() < 2) return false;
  o.out = rest[0];
  o.data.assign(rest.begin() + 1, rest.end());
  return true;
}

// The positions as their records; a file with a wrong header or a bad
// record stops the training.
bool read_file(const std::string& path, std::vector<uint8_t>& records) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "grelm-tool: cannot read %s\n", path.c_str());
    return false;
  }
  uint8_t header[training::HEADER_BYTES];
  bool ok = std::fread(header, 1, sizeof header, f) == sizeof header && training::header_ok(header);
  uint8_t record[training::RECORD_BYTES];
  training::Sample s;
  size_t got;
  while (ok && (got = std::fread(record, 1, sizeof record, f)) > 0) {
    ok = got == sizeof record && training::decode(record, s);
    if (ok) records.insert(records.end(), record, record + sizeof record);
  }
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "grelm-tool: not a training file, or damaged: %s\n", path.c_str());
  return ok;
}

bool read_data(const std::vector<std::string>& paths, std::vector<uint8_t>& records) {
  namespace fs = std::filesystem;
  for (const std::string& p : paths) {
    std::error_code error;
    if (fs::is_directory(p, error)) {
      std::vector<std::string> files;
      for (const auto& entry : fs::directory_iterator(p, error))
        if (entry.path().extension() == ".gdat") files.push_back(entry.path().string());
      std::sort(files.begin(), files.end());
      for (const std::string& f : files)
        if (!read_file(f, records)) return false;
    } else if (!read_file(p, records)) {
      return false;
    }
  }
  return true;
}

// One position's inputs for the side to move's perspective and the other's,
// and its target.
struct Inputs {
  int count;
  uint16_t us[32];
  uint16_t them[32];
  float target;
};

void inputs_of(const uint8_t* record, float lambda, Inputs& in) {
  training::Sample s;
  training::decode(record, s);
  in.count = 0;
  uint64_t occ = s.occupancy;
  for (int k = 0; occ != 0; ++k, occ &= occ - 1) {
    const int square = __builtin_ctzll(occ);
    const int colour = s.piece[k] / 6;  // 0 White
    const int kind = s.piece[k] % 6;
    const int white_view = (colour == 0 ? 0 : 384) + kind * 64 + square;
    const int black_view = (colour == 1 ? 0 : 384) + kind * 64 + (square ^ 56);
    in.us[in.count] = static_cast<uint16_t>(s.side == 0 ? white_view : black_view);
    in.them[in.count] = static_cast<uint16_t>(s.side == 0 ? black_view : white_view);
    ++in.count;
  }
  const float result = s.side == 0 ? (s.result + 1) * 0.5f : (1 - s.result) * 0.5f;
  const float expected = static_cast<float>(1.0 / (1.0 + std::exp(-s.score / K)));
  in.target = lambda * result + (1 - lambda) * expected;
}

struct Model {
  int h = 0;
  std::vector<float> w0, b0, w1;  // [768][h], [h], [2h]
  float b1 = 0;
  explicit Model(int hidden)
      : h(hidden), w0(static_cast<size_t>(nnue::INPUTS) * hidden), b0(hidden), w1(2 * hidden) {}
  void clear() {
    std::fill(w0.begin(), w0.end(), 0.f);
    std::fill(b0.begin(), b0.end(), 0.f);
    std::fill(w1.begin(), w1.end(), 0.f);
    b1 = 0;
  }
};

// Forward and, with grad, backward over one position; returns the loss.
// Built for AVX2 and for the plain processor, chosen when the program starts.
__attribute__((target_clones("avx2", "default"))) float step_position(const Model& m,
                                                                      const Inputs& in, Model* grad,
                                                                      float* acc) {
  const int h = m.h;
  float* us = acc;
  float* them = acc + h;
  for (int i = 0; i < h; ++i) us[i] = them[i] = m.b0[i];
  for (int k = 0; k < in.count; ++k) {
    const float* ru = m.w0.data() + static_cast<size_t>(in.us[k]) * h;
    const float* rt = m.w0.data() + static_cast<size_t>(in.them[k]) * h;
    for (int i = 0; i < h; ++i) {
      us[i] += ru[i];
      them[i] += rt[i];
    }
  }
  float out = m.b1;
  for (int i = 0; i < h; ++i) {
    const float a = std::clamp(us[i], 0.f, 1.f);
    const float b = std::clamp(them[i], 0.f, 1.f);
    out += a * m.w1[i] + b * m.w1[h + i];
  }
  const float p = 1.f / (1.f + std::exp(-out * static_cast<float>(nnue::SCALE / K)));
  const float error = p - in.target;
  if (grad == nullptr) return error * error;

  const float g = 2.f * error * p * (1.f - p) * static_cast<float>(nnue::SCALE / K);
  grad->b1 += g;
  float* du = acc + 2 * h;
  float* dt = acc + 3 * h;
  for (int i = 0; i < h; ++i) {
    const bool au = us[i] > 0.f && us[i] < 1.f;
    const bool at = them[i] > 0.f && them[i] < 1.f;
    grad->w1[i] += g * std::clamp(us[i], 0.f, 1.f);
    grad->w1[h + i] += g * std::clamp(them[i], 0.f, 1.f);
    du[i] = au ? g * m.w1[i] : 0.f;
    dt[i] = at ? g * m.w1[h + i] : 0.f;
    grad->b0[i] += du[i] + dt[i];
  }
  for (int k = 0; k < in.count; ++k) {
    float* gu = grad->w0.data() + static_cast<size_t>(in.us[k]) * h;
    float* gt = grad->w0.data() + static_cast<size_t>(in.them[k]) * h;
    for (int i = 0; i < h; ++i) gu[i] += du[i];
    for (int i = 0; i < h; ++i) gt[i] += dt[i];
  }
  return error * error;
}

struct Adam {
  std::vector<float> m, v;
  explicit Adam(size_t n) : m(n), v(n) {}
};

__attribute__((target_clones("avx2", "default"))) void adam_update(float* w, const float* g,
                                                                   float* m, float* v, size_t n,
                                                                   float lr, float scale,
                                                                   float bound, float c1,
                                                                   float c2) {
  for (size_t i = 0; i < n; ++i) {
    const float gi = g[i] * scale;
    m[i] = 0.9f * m[i] + 0.1f * gi;
    v[i] = 0.999f * v[i] + 0.001f * gi * gi;
    const float step = lr * (m[i] / c1) / (std::sqrt(v[i] / c2) + 1e-8f);
    w[i] = std::clamp(w[i] - step, -bound, bound);
  }
}

// Runs f(thread) on every thread and waits.
template <typename F>
void parallel(int threads, F f) {
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(f, t);
  f(0);
  for (std::thread& t : pool) t.join();
}

// The mean loss over the positions of index, with no training.
double mean_loss(const Model& m, const std::vector<uint8_t>& records,
                 const std::vector<uint32_t>& index, float lambda, int threads) {
  std::vector<double> sums(threads, 0.0);
  parallel(threads, [&](int t) {
    std::vector<float> acc(4 * m.h);
    Inputs in;
    for (size_t i = t; i < index.size(); i += threads) {
      inputs_of(records.data() + size_t{index[i]} * training::RECORD_BYTES, lambda, in);
      sums[t] += step_position(m, in, nullptr, acc.data());
    }
  });
  double total = 0;
  for (double s : sums) total += s;
  return index.empty() ? 0 : total / index.size();
}

nnue::Network quantise(const Model& m) {
  nnue::Network net;
  net.hidden = m.h;
  auto q = [](float w, int32_t scale) {
    return static_cast<int16_t>(std::lround(static_cast<double>(w) * scale));
  };
  for (float w : m.w0) net.feature_weights.push_back(q(w, nnue::QA));
  for (float w : m.b0) net.feature_biases.push_back(q(w, nnue::QA));
  for (float w : m.w1) net.output_weights.push_back(q(w, nnue::QB));
  net.output_bias = static_cast<int32_t>(std::lround(double{m.b1} * nnue::QA * nnue::QB));
  return net;
}

// The position of a record on the board, to check the quantised net
// against the model by the engine's own code.
void setup_record(const uint8_t* record) {
  training::Sample s;
  training::decode(record, s);
  static const char LETTERS[] = "PNBRQKpnbrqk";
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int square = rank * 8 + file;
      if ((s.occupancy >> square & 1) == 0) {
        ++empty;
        continue;
      }
      const int index = __builtin_popcountll(s.occupancy & ((uint64_t{1} << square) - 1));
      if (empty > 0) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += LETTERS[s.piece[index]];
    }
    if (empty > 0) fen += static_cast<char>('0' + empty);
    if (rank > 0) fen += '/';
  }
  fen += s.side == 0 ? " w - - 0 1" : " b - - 0 1";
  set_position_from_fen(fen.c_str());
}

}  // namespace

int tool_train(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return usage();
  K = o.scale;
  std::vector<uint8_t> records;
  if (!read_data(o.data, records)) return 2;
  const size_t total = records.size() / training::RECORD_BYTES;
  std::vector<uint32_t> train_index, valid_index;
  for (size_t i = 0; i < total; ++i)
    (i % VALIDATION_EVERY == 0 ? valid_index : train_index).push_back(static_cast<uint32_t>(i));
  if (train_index.empty()) {
    std::fprintf(stderr, "grelm-tool: no training positions\n");
    return 2;
  }
  std::printf("positions %zu (training %zu, validation %zu), hidden %d, lambda %d%%, scale %d\n",
              total, train_index.size(), valid_index.size(), o.hidden, o.lambda, o.scale);
  std::fflush(stdout);

  const float lambda = o.lambda / 100.f;
  std::mt19937_64 random(o.seed);
  Model model(o.hidden);
  {
    std::normal_distribution<float> feature(0.f, 0.05f);
    std::normal_distribution<float> output(0.f, 1.f / std::sqrt(static_cast<float>(o.hidden)));
    for (float& w : model.w0) w = feature(random);
    for (float& w : model.b0) w = 0.25f;
    for (float& w : model.w1) w = output(random);
  }
  const int threads = o.threads;
  std::vector<Model> grads(threads, Model(o.hidden));
  Adam adam_w0(model.w0.size()), adam_b0(model.b0.size()), adam_w1(model.w1.size()), adam_b1(1);
  long step = 0;
  for (int epoch = 1; epoch <= o.epochs; ++epoch) {
    std::shuffle(train_index.begin(), train_index.end(), random);
    const float lr = static_cast<float>(epoch > o.epochs - o.epochs / 4 ? o.lr / 10 : o.lr);
    double epoch_loss = 0;
    for (size_t start = 0; start < train_index.size(); start += o.batch) {
      const size_t end = std::min(train_index.size(), start + o.batch);
      std::vector<double> losses(threads, 0.0);
      parallel(threads, [&](int t) {
        Model& g = grads[t];
        g.clear();
        std::vector<float> acc(4 * o.hidden);
        Inputs in;
        for (size_t i = start + t; i < end; i += threads) {
          inputs_of(records.data() + size_t{train_index[i]} * training::RECORD_BYTES, lambda, in);
          losses[t] += step_position(model, in, &g, acc.data());
        }
      });
      for (double l : losses) epoch_loss += l;
      // The threads' gradients summed into the first, by slices of rows.
      parallel(threads, [&](int t) {
        const size_t n = grads[0].w0.size();
        const size_t from = n * t / threads, to = n * (t + 1) / threads;
        for (int u = 1; u < threads; ++u)
          for (size_t i = from; i < to; ++i) grads[0].w0[i] += grads[u].w0[i];
      });
      for (int u = 1; u < threads; ++u) {
        for (int i = 0; i < o.hidden; ++i) grads[0].b0[i] += grads[u].b0[i];
        for (int i = 0; i < 2 * o.hidden; ++i) grads[0].w1[i] += grads[u].w1[i];
        grads[0].b1 += grads[u].b1;
      }
      ++step;
      const float scale = 1.f / static_cast<float>(end - start);
      const float c1 = 1.f - std::pow(0.9f, static_cast<float>(step));
      const float c2 = 1.f - std::pow(0.999f, static_cast<float>(step));
      parallel(threads, [&](int t) {
        const size_t n = model.w0.size();
        const size_t from = n * t / threads, to = n * (t + 1) / threads;
        adam_update(model.w0.data() + from, grads[0].w0.data() + from, adam_w0.m.data() + from,
                    adam_w0.v.data() + from, to - from, lr, scale, FEATURE_BOUND, c1, c2);
      });
      adam_update(model.b0.data(), grads[0].b0.data(), adam_b0.m.data(), adam_b0.v.data(),
                  model.b0.size(), lr, scale, FEATURE_BOUND, c1, c2);
      adam_update(model.w1.data(), grads[0].w1.data(), adam_w1.m.data(), adam_w1.v.data(),
                  model.w1.size(), lr, scale, OUTPUT_BOUND, c1, c2);
      adam_update(&model.b1, &grads[0].b1, adam_b1.m.data(), adam_b1.v.data(), 1, lr, scale,
                  BIAS_BOUND, c1, c2);
    }
    const double valid = mean_loss(model, records, valid_index, lambda, threads);
    std::printf("epoch %d lr %g training loss %.6f validation loss %.6f\n", epoch, lr,
                epoch_loss / train_index.size(), valid);
    std::fflush(stdout);
  }

  const nnue::Network net = quantise(model);
  const std::vector<uint8_t> bytes = nnue::write_network(net);
  FILE* f = std::fopen(o.out.c_str(), "wb");
  const bool written =
      f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f != nullptr && std::fclose(f) != 0) std::remove(o.out.c_str());
  if (!written) {
    std::fprintf(stderr, "grelm-tool: cannot write %s\n", o.out.c_str());
    return 1;
  }
  // The quantised net against the model on validation positions, in
  // centipawns: the cost of the integers.
  nnue::Network loaded;
  if (nnue::read_network(bytes.data(), bytes.size(), loaded) != nnue::NetStatus::OK) return 1;
  double difference = 0, hand_loss = 0, net_loss = 0, hand_size = 0, net_size = 0;
  const size_t checked = std::min<size_t>(valid_index.size(), 2000);
  nnue::Accumulator acc;
  std::vector<float> scratch(4 * o.hidden);
  for (size_t i = 0; i < checked; ++i) {
    const uint8_t* record = records.data() + size_t{valid_index[i]} * training::RECORD_BYTES;
    setup_record(record);
    nnue::refresh(loaded, acc);
    const int q = nnue::evaluate(loaded, acc, pos.to_move);
    Inputs in;
    inputs_of(record, lambda, in);
    // The model's output in centipawns, from its hidden layer.
    float out = model.b1;
    step_position(model, in, nullptr, scratch.data());
    for (int u = 0; u < o.hidden; ++u)
      out += std::clamp(scratch[u], 0.f, 1.f) * model.w1[u] +
             std::clamp(scratch[o.hidden + u], 0.f, 1.f) * model.w1[o.hidden + u];
    difference += std::fabs(q - out * nnue::SCALE);
    // The hand-written evaluation's and the quantised net's losses on the
    // same positions, the one to beat.
    eval_root_phase = pos.phase_pieces;
    const int hand_score = evaluate() + strong_terms_to_move();
    hand_size += std::abs(hand_score);
    net_size += std::abs(q);
    const double hand = 1.0 / (1.0 + std::exp(-hand_score / K));
    const double mine = 1.0 / (1.0 + std::exp(-q / K));
    hand_loss += (hand - in.target) * (hand - in.target);
    net_loss += (mine - in.target) * (mine - in.target);
  }
  std::printf("wrote %s (%zu bytes); quantised against float: %.2f centipawns on average\n",
              o.out.c_str(), bytes.size(), checked ? difference / checked : 0.0);
  if (checked > 0)
    std::printf(
        "on %zu validation positions: loss of the quantised net %.6f, of the hand-written "
        "evaluation %.6f; mean size of their scores %.0f and %.0f centipawns\n",
        checked, net_loss / checked, hand_loss / checked, net_size / checked, hand_size / checked);
  return 0;
}
