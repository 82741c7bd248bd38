// The hot paths of a key press, in process: painting one screen into the console, and the
// renderer diffing and encoding one frame for xterm-256color.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/viewer_state.h"
#include "host/renderer.h"
#include "host/term_caps.h"
#include "tests/fakes/fake_machine.h"
#include "view/painter.h"

namespace {

using namespace orlimba;

constexpr int LINES = 3000;

// A viewer that has loaded LINES short lines, as the terminal bench's file has.
struct LoadedViewer {
  fakes::FakeMachine machine;
  std::unique_ptr<ViewerState> state;

  LoadedViewer() {
    state = std::make_unique<ViewerState>(machine.machine);
    setupDisplay(*state);
    std::mt19937 random(1987);
    std::uniform_int_distribution<int> length(8, 10), letter('a', 'z');
    for (int i = 0; i < LINES; ++i) {
      std::string line(static_cast<size_t>(length(random)), ' ');
      for (char& c : line) c = static_cast<char>(letter(random));
      state->lines[i] = Text(state->pool, line);
    }
    state->lineCount = LINES;
  }
  const ScreenImage& paint(int topLine) {
    state->topLine = static_cast<int16_t>(topLine);
    drawText(*state);
    drawFrame(*state);
    return state->console.image();
  }
};

host::TermCaps xtermCaps() {
  setenv("TERM", "xterm-256color", 1);
  if (!host::setupTerminfo(STDOUT_FILENO) && !host::setupTerminfo(-1))
    throw std::runtime_error("no terminfo entry for xterm-256color");
  return host::loadTermCaps();
}

const host::TermSize SIZE{25, 80};

void BM_PaintScreen(benchmark::State& bench) {
  LoadedViewer viewer;
  int top = 0;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(viewer.paint(top).cells.data());
    top = (top + 1) % (LINES - 23);
  }
}
BENCHMARK(BM_PaintScreen);

// What a key press finds after the viewer has waited: other programs have run meanwhile and
// its data are out of the caches. Reading a buffer larger than the last-level cache pushes
// them out.
void evictCaches() {
  static std::vector<uint64_t> buffer(64 * 1024 * 1024 / sizeof(uint64_t), 1);
  uint64_t sum = 0;
  for (size_t i = 0; i < buffer.size(); i += 8) sum += buffer[i]++;
  benchmark::DoNotOptimize(sum);
}

// Frames that alternate between a and b: each render encodes the change from one to the
// other; cold: with the caches emptied before each.
void renderAlternating(benchmark::State& bench, int topA, int topB, bool cold = false) {
  LoadedViewer viewer;
  const ScreenImage a = viewer.paint(topA);
  const ScreenImage b = viewer.paint(topB);
  host::Renderer renderer(xtermCaps(), true);
  std::string out;
  out.reserve(16 * 1024);
  renderer.render(a, SIZE, out);
  size_t bytes = 0;
  bool toB = true;
  for (auto _ : bench) {
    if (cold) {
      bench.PauseTiming();
      evictCaches();
      bench.ResumeTiming();
    }
    out.clear();
    renderer.render(toB ? b : a, SIZE, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
    toB = !toB;
  }
  bench.counters["bytes/frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_RenderFullChange(benchmark::State& bench) { renderAlternating(bench, 100, 200); }
BENCHMARK(BM_RenderFullChange);

void BM_RenderOneRowScroll(benchmark::State& bench) { renderAlternating(bench, 100, 101); }
BENCHMARK(BM_RenderOneRowScroll);

void BM_RenderOneRowScrollCold(benchmark::State& bench) {
  renderAlternating(bench, 100, 101, true);
}
BENCHMARK(BM_RenderOneRowScrollCold);

void BM_RenderFullChangeCold(benchmark::State& bench) { renderAlternating(bench, 100, 200, true); }
BENCHMARK(BM_RenderFullChangeCold);

void BM_RenderNoChange(benchmark::State& bench) { renderAlternating(bench, 100, 100); }
BENCHMARK(BM_RenderNoChange);

}  // namespace

BENCHMARK_MAIN();
