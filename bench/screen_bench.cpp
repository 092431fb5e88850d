// Cost of the file conversion's progress line: the segment and point counters of row 7 written
// for every point, through the console into the screen model, and drawn as a terminal frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "console/console.hpp"
#include "console/screen.hpp"
#include "console/terminal.hpp"
#include "numeric/numtext.hpp"

namespace tx {
namespace {

constexpr std::string_view Label = "Converting Line-Segment:             Point: ";

// The console services, as the conversion calls them per point, into the model alone.
void ProgressThroughConsole(benchmark::State& state) {
  testconsole::start();
  clrscr();
  gotoxy(5, 7);
  writestr(Label);
  long point = 0;
  for (auto _ : state) {
    gotoxy(31, 7);
    writeint(12, 3);
    gotoxy(50, 7);
    writeint(point++ % 8000 + 1, 4);
  }
  benchmark::DoNotOptimize(testconsole::screen());
}
BENCHMARK(ProgressThroughConsole);

// The progress row in a model whose last frame has been drawn; next() changes the point counter
// and draws the frame that the change needs.
struct ProgressScene {
  Screen screen;
  Renderer renderer;
  std::string frame;
  long point = 0;
  ProgressScene() {
    screen.moveto(5, 7);
    screen.write(Label);
    renderer.draw(screen, frame);
  }
  const std::string& next() {
    screen.moveto(50, 7);
    screen.write(inttext(point++ % 8000 + 1, 4));
    frame.clear();
    renderer.draw(screen, frame);
    return frame;
  }
};

// One frame of the changed counter for every point: the diff of the model against the last
// frame and its escape sequences (what the terminal would receive without coalescing).
void ProgressFrame(benchmark::State& state) {
  ProgressScene scene;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string& frame = scene.next();
    bytes += frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["bytes/frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(ProgressFrame);

// The same frame, sent with one write to /dev/null.
void ProgressFrameWritten(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_WRONLY);
  ProgressScene scene;
  for (auto _ : state) {
    const std::string& frame = scene.next();
    benchmark::DoNotOptimize(::write(fd, frame.data(), frame.size()));
  }
  ::close(fd);
}
BENCHMARK(ProgressFrameWritten);

// A full redraw of a filled screen (the first frame, or the frame after a resize).
void FullRedraw(benchmark::State& state) {
  Screen screen;
  for (int r = 1; r <= ScreenRows; ++r) {
    screen.moveto(1, r);
    for (int c = 1; c < ScreenColumns; ++c)
      screen.put(static_cast<unsigned char>(0x21 + (r * c) % 0xDE));
  }
  Renderer renderer;
  std::string frame;
  for (auto _ : state) {
    renderer.invalidate();
    frame.clear();
    renderer.draw(screen, frame);
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["bytes/frame"] = benchmark::Counter(static_cast<double>(frame.size()));
}
BENCHMARK(FullRedraw);

}  // namespace
}  // namespace tx
