// Unpacking a source archive the size of a real project: a few thousand files in nested folders,
// into a fresh folder and over an earlier copy.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "fetch/unzip.h"
#include "support/files.h"
#include "support/zipbuilder.h"

namespace {

constexpr int fileCount = 3000;

// Source-like text that compresses about as well as code does.
std::string sourceText(int i) {
  // The limit runs from 2000 bytes (i = 0) to 5000 (i = 6) and then repeats; the line that reaches
  // it is kept whole, so a text ends slightly above it.
  std::string out;
  for (int line = 0; out.size() < 2000 + size_t(i % 7) * 500; line++) {
    out += "static int value_" + std::to_string(i) + "_" + std::to_string(line) + " = " +
           std::to_string(i * 31 + line * 7) + ";  // generated\n";
  }
  return out;
}

// The archive is built on the first call and shared by both benchmarks; the static folder keeps it
// on disk until the program exits.
const std::string& archivePath() {
  static kiln::testing::TempDir dir;
  static const std::string path = [] {
    kiln::testing::ZipBuilder zip;
    zip.folder("project-main/");
    for (int i = 0; i < fileCount; i++) {
      std::string folder = "project-main/src/mod" + std::to_string(i / 100) + "/";
      // The folder entry goes in once, before its first file: files 200 to 299 all land in mod2,
      // which makes 30 folders.
      if (i % 100 == 0) zip.folder(folder);
      zip.file(folder + "file" + std::to_string(i) + ".c", sourceText(i), i % 10 == 0 ? 0755 : 0644);
    }
    std::string p = dir / "project.zip";
    zip.write(p);
    return p;
  }();
  return path;
}

void BM_UnzipFresh(benchmark::State& state) {
  const std::string& zip = archivePath();
  kiln::testing::TempDir out;
  int round = 0;
  for (auto _ : state) {
    // A new name each round means that no iteration meets files from an earlier one.
    std::string dest = out / std::to_string(round++);
    kiln::Error err = kiln::fetch::unzip(zip, dest);
    if (err) state.SkipWithError(err.text().c_str());
    // Deleting the 3000 files is kept out of the measured time.
    state.PauseTiming();
    std::filesystem::remove_all(dest);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * fileCount);
  // Bytes are counted as the size of the compressed archive, not of the unpacked text.
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(zip));
}
BENCHMARK(BM_UnzipFresh)->Unit(benchmark::kMillisecond);

void BM_UnzipOver(benchmark::State& state) {
  const std::string& zip = archivePath();
  kiln::testing::TempDir out;
  // This untimed first unpacking puts the files in place, so that even the first measured
  // iteration writes over an existing copy.
  if (kiln::Error err = kiln::fetch::unzip(zip, out / "dest")) state.SkipWithError(err.text().c_str());
  for (auto _ : state) {
    kiln::Error err = kiln::fetch::unzip(zip, out / "dest");
    if (err) state.SkipWithError(err.text().c_str());
  }
  state.SetItemsProcessed(state.iterations() * fileCount);
}
BENCHMARK(BM_UnzipOver)->Unit(benchmark::kMillisecond);

}  // namespace
