// The hot paths of a key press, in process: painting one screen into the console, and the
// renderer diffing and encoding one frame for xterm-256color.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_file.h"
#include "host/drive/host_dos_drive.h"
#include "host/terminal/renderer.h"
#include "host/terminal/term_caps.h"
#include "pc_viewer/app/startup.h"
#include "pc_viewer/load/load_file.h"
#include "pc_viewer/state/viewer_state.h"
#include "pc_viewer/view/painter.h"
#include "testkit/fakes/fake_machine.h"

namespace {

using namespace orlimba;

const int LINES = orlimba::bench::BenchFile{}.lines;
using orlimba::bench::benchLines;

// A viewer that has loaded LINES short lines, as the terminal bench's file has.
struct LoadedViewer {
  fakes::FakeMachine machine;
  std::unique_ptr<ViewerState> state;

  LoadedViewer() {
    state = std::make_unique<ViewerState>(machine.machine);
    state->colours = setupDisplay(state->console);
    const std::vector<std::string> lines = benchLines();
    for (int i = 0; i < LINES; ++i)
      state->loaded.lines[i] = Text(state->pool, lines[static_cast<size_t>(i)]);
    state->loaded.lineCount = LINES;
  }
  const ScreenImage& paint(int topLine) {
    state->topLine = static_cast<int16_t>(topLine);
    drawText(state->console, state->pool, state->colours, state->loaded, state->topLine);
    drawFrame(state->console, state->pool, state->colours, state->topLine, state->loaded.lineCount);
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

// The renderer as the host display drives it: the PC screen made into a grid, then drawn.
struct PcRenderer {
  explicit PcRenderer(const host::TermCaps& caps) : renderer(caps, true), looks(caps) {}
  void render(const ScreenImage& image, host::TermSize size, std::string& out) {
    looks.toGrid(image, grid);
    renderer.render(grid, size, out);
  }
  host::Renderer renderer;
  host::PcLooks looks;
  ScreenGrid grid;
};

void BM_PaintScreen(benchmark::State& bench) {
  LoadedViewer viewer;
  int top = 0;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(&viewer.paint(top).at(1, 1));
    top = (top + 1) % (LINES - 23);
  }
}
BENCHMARK(BM_PaintScreen);

// Loading the file from an in-memory drive: open, the lines one by one, close.
void BM_LoadFile(benchmark::State& bench) {
  const std::string bytes = orlimba::bench::benchFileBytes();
  fakes::FakeMachine machine;
  machine.openWith("BENCH.TXT", bytes);
  for (auto _ : bench) {
    auto state = std::make_unique<ViewerState>(machine.machine);
    state->colours = setupDisplay(state->console);
    loadFile(state->console, state->colours, state->errors, state->named, state->loaded);
    if (state->loaded.lineCount != LINES) throw std::logic_error("the file did not load");
    benchmark::DoNotOptimize(state->loaded.lines[LINES - 1].size());
  }
  bench.SetBytesProcessed(bench.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadFile);

// The same from the host's drive: a real file, found through its folders.
void BM_LoadFileFromHost(benchmark::State& bench) {
  char folder[] = "/tmp/obXXXXXX";
  if (!mkdtemp(folder)) throw std::runtime_error("mkdtemp");
  const std::filesystem::path path = std::filesystem::path(folder) / "bench.txt";
  const std::string bytes = orlimba::bench::benchFileBytes();
  std::ofstream(path, std::ios::binary) << bytes;
  fakes::FakeMachine fake;
  host::HostDosDrive drive;
  Machine machine{fake.display, fake.keys, drive, fake.system};
  // The folder's DOS name: a name of 8 characters under TMP.
  std::string tail(folder);
  std::replace(tail.begin(), tail.end(), '/', '\\');
  fake.system.tail = " " + tail + "\\BENCH.TXT";
  for (auto _ : bench) {
    auto state = std::make_unique<ViewerState>(machine);
    state->colours = setupDisplay(state->console);
    loadFile(state->console, state->colours, state->errors, state->named, state->loaded);
    if (state->loaded.lineCount != LINES) throw std::logic_error("the file did not load");
    benchmark::DoNotOptimize(state->loaded.lines[LINES - 1].size());
  }
  bench.SetBytesProcessed(bench.iterations() * static_cast<int64_t>(bytes.size()));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadFileFromHost);

// What a key press finds after the viewer has waited: other programs have run meanwhile and
// its data are out of the caches. Reading a buffer larger than a core's own caches and half
// the shared one pushes them out; 1,000 such presses keep each benchmark to seconds.
constexpr int COLD_PRESSES = 1000;
void evictCaches() {
  static std::vector<uint64_t> buffer(16 * 1024 * 1024 / sizeof(uint64_t), 1);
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
  PcRenderer renderer(xtermCaps());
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
BENCHMARK(BM_RenderOneRowScrollCold)->Iterations(COLD_PRESSES);

void BM_RenderFullChangeCold(benchmark::State& bench) { renderAlternating(bench, 100, 200, true); }
BENCHMARK(BM_RenderFullChangeCold)->Iterations(COLD_PRESSES);

// A Down key after a wait: the screen painted one line further on and the frame encoded.
void BM_DownKeyCold(benchmark::State& bench) {
  LoadedViewer viewer;
  PcRenderer renderer(xtermCaps());
  std::string out;
  out.reserve(16 * 1024);
  int top = 100;
  renderer.render(viewer.paint(top), SIZE, out);
  for (auto _ : bench) {
    bench.PauseTiming();
    evictCaches();
    top = top < 1000 ? top + 1 : 100;
    out.clear();
    bench.ResumeTiming();
    renderer.render(viewer.paint(top), SIZE, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DownKeyCold)->Iterations(COLD_PRESSES);

void BM_PaintScreenCold(benchmark::State& bench) {
  LoadedViewer viewer;
  int top = 100;
  for (auto _ : bench) {
    bench.PauseTiming();
    evictCaches();
    top = top < 1000 ? top + 1 : 100;
    bench.ResumeTiming();
    benchmark::DoNotOptimize(&viewer.paint(top).at(1, 1));
  }
}
BENCHMARK(BM_PaintScreenCold)->Iterations(COLD_PRESSES);

void BM_RenderNoChange(benchmark::State& bench) { renderAlternating(bench, 100, 100); }
BENCHMARK(BM_RenderNoChange);

}  // namespace

BENCHMARK_MAIN();
