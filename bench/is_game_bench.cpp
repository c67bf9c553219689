// One isGame call on a folder of a few thousand files, as the background look at the game folder makes
// it at most once a second: the shipped requirement met by its plain name, and a pattern that has to read
// the whole listing.
#include <benchmark/benchmark.h>

#include <string>

#include "manifest/manifest.h"
#include "support/files.h"
#include "sys/strings.h"

namespace {

constexpr int files = 4000;

// A folder of many files with the game's data file last by name, and optionally its executable.
struct GameFolder {
  kiln::testing::TempDir dir;
  explicit GameFolder(bool withExe) {
    for (int i = 0; i < files; i++) kiln::testing::writeFile(dir / kiln::strf("track%04d.wav", i), "");
    if (withExe) kiln::testing::writeFile(dir / "VAVAZAVA.EXE", "");
  }
};

kiln::manifest::Manifest shipped(const char* files) {
  kiln::manifest::Manifest m;
  m.Game.Files = {files};
  return m;
}

void BM_IsGamePlainName(benchmark::State& state) {
  GameFolder folder(true);
  auto m = shipped("VAVAZAVA.EXE|ZORBO*.BIN|ZORBO*.bin|*.iso");
  for (auto _ : state) benchmark::DoNotOptimize(m.isGame(folder.dir.path()));
  if (!m.isGame(folder.dir.path())) state.SkipWithError("the folder should be the game");
}
BENCHMARK(BM_IsGamePlainName);

void BM_IsGamePatternNoMatch(benchmark::State& state) {
  GameFolder folder(false);
  auto m = shipped("*.iso");
  for (auto _ : state) benchmark::DoNotOptimize(m.isGame(folder.dir.path()));
  if (m.isGame(folder.dir.path())) state.SkipWithError("the folder should not be the game");
  state.SetItemsProcessed(int64_t(state.iterations()) * files);
}
BENCHMARK(BM_IsGamePatternNoMatch);

void BM_IsGameShippedNotThere(benchmark::State& state) {
  GameFolder folder(false);
  auto m = shipped("VAVAZAVA.EXE|ZORBO*.BIN|ZORBO*.bin|*.iso");
  for (auto _ : state) benchmark::DoNotOptimize(m.isGame(folder.dir.path()));
  state.SetItemsProcessed(int64_t(state.iterations()) * files * 3);
}
BENCHMARK(BM_IsGameShippedNotThere);

}  // namespace
