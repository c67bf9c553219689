// Cleaning setup output as the build run does: 4096-byte chunks of colour codes, cursor moves, title
// changes and CR redraws, through Clean alone and through CleanCarry.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sys/strings.h"
#include "term/term.h"

namespace {

// About a megabyte of what a setup under a terminal prints.
std::string setupOutput() {
  std::string out = "\x1b[?25l\x1b[2J\x1b[H\x1b]0;Setup\x07";
  int row = 1;
  for (int i = 0; out.size() < (1 << 20); i++) {
    int step = i % 11 + 1;
    out += kiln::strf("\x1b[%d;1H\x1b[1;32m[%d/11]\x1b[0m Building module %d of the project\x1b[K\r\n", row,
                      step, i);
    row = row % 50 + 1;
    for (int pct = 0; pct <= 100; pct += 20) {
      out += kiln::strf("\r\x1b[2K  compiling src/part%03d.cpp\x1b[12C%3d%%\x1b[38;5;%dm|%.*s\x1b[m", i, pct,
                        pct, pct / 10, "##########");
    }
    out += "\r\n    warning: unused variable 'x' [-Wunused-variable]\r\n";
    if (i % 25 == 0) out += kiln::strf("\x1b]0;Setup - step %d of 11\x07", step);
  }
  return out;
}

std::vector<std::string> chunks() {
  std::string all = setupOutput();
  std::vector<std::string> out;
  for (size_t at = 0; at < all.size(); at += 4096) out.push_back(all.substr(at, 4096));
  return out;
}

void BM_Clean(benchmark::State& state) {
  const std::vector<std::string> parts = chunks();
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& part : parts) {
      benchmark::DoNotOptimize(kiln::term::Clean(part));
      bytes += part.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Clean);

void BM_CleanCarry(benchmark::State& state) {
  const std::vector<std::string> parts = chunks();
  size_t bytes = 0;
  for (auto _ : state) {
    kiln::term::CleanCarry carry;
    for (const std::string& part : parts) {
      benchmark::DoNotOptimize(carry.feed(part));
      bytes += part.size();
    }
    benchmark::DoNotOptimize(carry.flush());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_CleanCarry);

}  // namespace
