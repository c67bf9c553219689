// Feeding setup output to the console model in the build run's 4096-byte chunks: plain compiler lines,
// CR-redrawn progress, and text with non-ASCII characters.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"

namespace {

// Appends whole copies of line until at least size bytes are reached, so the result overshoots by
// less than one copy; an empty line would loop forever.
std::string output(const std::string& line, size_t size) {
  std::string out;
  while (out.size() < size) out += line;
  return out;
}

void feed(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    // A new console for each pass keeps earlier passes' lines out of the next one's cost.
    kiln::console::Console c;
    // Cuts by bytes, not lines: 4096 bytes hold 46 of the 88-byte compiler lines and 48 bytes of
    // the next.
    for (size_t at = 0; at < text.size(); at += 4096) c.out(std::string_view(text).substr(at, 4096));
    benchmark::DoNotOptimize(c.lines.size());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_ConsoleCompilerLines(benchmark::State& state) {
  feed(state,
       output("[12/340] Building CXX object src/engine/CMakeFiles/engine.dir/render/shader_cache.cpp.o\n",
              8 << 20));
}
BENCHMARK(BM_ConsoleCompilerLines);

void BM_ConsoleProgressRedraws(benchmark::State& state) {
  // With no newline in it, the whole text is one line restarted by each CR.
  feed(state, output("\r  downloading assets  42%  |########          |\t12.5 MB/s", 8 << 20));
}
BENCHMARK(BM_ConsoleProgressRedraws);

void BM_ConsoleUnicode(benchmark::State& state) {
  // The e is written \x65 because a plain e would be read as another hex digit of \x9F.
  feed(state, output("  \xE2\x9C\x93 Gr\xC3\xBC\xC3\x9F\x65 \xE2\x80\x94 \xE6\xBC\xA2\xE5\xAD\x97 fertig\n",
                     8 << 20));
}
BENCHMARK(BM_ConsoleUnicode);

}  // namespace
