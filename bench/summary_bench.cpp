// The bench in one run: orlimba beside less -R, each in a pseudo-terminal behind libvterm,
// the two taking turns at every step, 5 runs (--runs N); each figure printed as the median
// and the range [min-max] of the runs' figures, and the ratio of the medians. It measures
// and prints; it judges nothing.
//
//   keys   CPU (on the CPU, from schedstat) and bytes per key for Down, Up, PgDn, PgUp,
//          End, Home and n (after a search), the mean of each run's presses; at 80x25 and
//          200x60, on ordinary text, `git log -p` of this repository and `man bash`, with
//          long lines wrapped (the default of both) and chopped (-S).
//   start  A small file in both of the viewer's modes (the PC's and --linux): the time to
//          the first screen, the CPU until then, the peak resident memory.
//   count  A text file of 1 GiB from the page cache, made once into the cache folder: the
//          viewer's start until its bar shows the whole line count, beside `wc -l`.
//
//   summary_bench [--runs N] [--only keys|start|count] [--cache DIR] [--orlimba PATH]
//                 [--quiet MS]

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_file.h"
#include "bench/pty_bench.h"

namespace {

using namespace orlimba::bench;

struct Size {
  int rows, columns;
};

struct Settings {
  std::string binary = ORLIMBA_BINARY;
  std::string cache = ORLIMBA_BENCH_CACHE;
  std::string source = ORLIMBA_SOURCE_DIR;
  std::string only;
  int runs = 5;
  Milliseconds quiet{40};
};

// The runs' figures of one program: median [min-max].
std::string spreadOf(const std::vector<double>& v, int decimals) {
  if (v.empty()) return "-";
  return number(median(v), decimals) + " [" + number(quantile(v, 0), decimals) + "-" +
         number(quantile(v, 1), decimals) + "]";
}

void line(const std::string& figure, const std::vector<double>& a, const std::vector<double>& b,
          int decimals) {
  std::printf("%-24s %24s %24s %6s\n", figure.c_str(), spreadOf(a, decimals).c_str(),
              spreadOf(b, decimals).c_str(), ratio(median(a), median(b)).c_str());
}

void header(const char* mine) {
  std::printf("%-24s %24s %24s %6s\n", "figure", mine, "less -R", "ratio");
  std::printf("%-24s %24s %24s %6s\n", "------", "-------", "-------", "-----");
}

LaunchOptions launch(const std::vector<std::string>& argv, const std::string& folder, int rows,
                     int cols) {
  return launchOptions(Program{argv[0], argv, false, 1, rows, cols}, folder);
}

// What one press cost a program: bytes sent, and microseconds on the CPU.
struct Cost {
  double bytes = 0, cpuUs = 0;
};

// --- Keys ---------------------------------------------------------------------------------

// A key as the terminal sends it in the program's keypad mode, or typed text.
struct Step {
  const char* name;  // empty: not measured (the search before n)
  std::optional<Key> key;
  std::string text;
  int times;
};

std::vector<Step> steps(const std::string& word) {
  return {{"Down", Key::Down, "", 10},
          {"Up", Key::Up, "", 10},
          {"PgDn", Key::PageDown, "", 5},
          {"PgUp", Key::PageUp, "", 5},
          {"End", Key::End, "", 2},
          {"Home", Key::Home, "", 2},
          {"", std::nullopt, "/" + word + "\r", 1},
          {"n", std::nullopt, "n", 6}};
}

Cost press(PtySession& s, const Step& step, Milliseconds quiet) {
  const size_t before = s.bytesReceived();
  const double cpu = runNs(s.pid());
  if (step.key)
    s.press(*step.key);
  else
    s.type(step.text);
  s.waitFor([before](const PtySession& p) { return p.bytesReceived() > before; }, quiet * 4);
  s.waitUntilStill(quiet);
  return {static_cast<double>(s.bytesReceived() - before), (runNs(s.pid()) - cpu) / 1000};
}

struct Document {
  const char* name;
  std::string file;
  std::string word;  // searched for before n
};

using PerKey = std::map<std::string, std::array<std::vector<double>, 2>>;  // runs' means

// One run: both programs started, every step pressed by both in turn.
void keyRun(const Document& doc, const std::array<std::vector<std::string>, 2>& argv,
            const std::string& folder, Size size, const Settings& settings, int run, PerKey& cpu,
            PerKey& bytes) {
  std::array<std::unique_ptr<PtySession>, 2> sessions;
  for (size_t k = 0; k < 2; ++k) {
    sessions[k] = std::make_unique<PtySession>(launch(argv[k], folder, size.rows, size.columns));
    sessions[k]->waitFor([](const PtySession& s) { return s.bytesReceived() > 0; });
    sessions[k]->waitUntilStill(settings.quiet);
  }
  int n = 0;
  for (const Step& step : steps(doc.word)) {
    std::array<Cost, 2> sum;
    for (int i = 0; i < step.times; ++i, ++n) {
      const size_t lead = static_cast<size_t>(n + run) % 2;
      for (size_t k : {lead, 1 - lead}) {
        const Cost c = press(*sessions[k], step, settings.quiet);
        sum[k].bytes += c.bytes;
        sum[k].cpuUs += c.cpuUs;
      }
    }
    if (*step.name == 0) continue;
    for (size_t k = 0; k < 2; ++k) {
      cpu[step.name][k].push_back(sum[k].cpuUs / step.times);
      bytes[step.name][k].push_back(sum[k].bytes / step.times);
    }
  }
  for (auto& s : sessions) {
    s->type("q");
    s->waitForExit(Milliseconds{5000});
  }
}

void benchKeys(const Settings& settings, const std::vector<Document>& docs,
               const std::string& folder) {
  std::printf("CPU (us on the CPU) and bytes per key, the mean of each run's presses.\n\n");
  for (const Document& doc : docs) {
    for (bool chop : {false, true}) {
      std::array<std::vector<std::string>, 2> argv = {
          std::vector<std::string>{settings.binary, "--linux", doc.file},
          std::vector<std::string>{"less", "-R", doc.file}};
      if (chop) {
        argv[0].insert(argv[0].begin() + 2, "-S");
        argv[1].insert(argv[1].begin() + 2, "-S");
      }
      std::printf("%s, %s:\n", doc.name, chop ? "long lines chopped (-S)" : "long lines wrapped");
      header("orlimba --linux");
      for (const Size size : {Size{25, 80}, Size{60, 200}}) {
        PerKey cpu, bytes;
        for (int run = 0; run < settings.runs; ++run)
          keyRun(doc, argv, folder, size, settings, run, cpu, bytes);
        const std::string at =
            ", " + std::to_string(size.columns) + "x" + std::to_string(size.rows);
        for (const Step& step : steps(doc.word)) {
          if (*step.name == 0) continue;
          line(std::string(step.name) + " CPU us" + at, cpu[step.name][0], cpu[step.name][1], 1);
          line(std::string(step.name) + " bytes" + at, bytes[step.name][0], bytes[step.name][1], 0);
        }
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
}

// --- Start-up -----------------------------------------------------------------------------

struct Start {
  double shownMs = 0, cpuUs = 0, peakKiB = 0;
};

// Started, until the first screen is still; q (Esc for the PC's viewer) leaves.
Start startOnce(const std::vector<std::string>& argv, const std::string& folder, bool escape,
                Milliseconds quiet) {
  const auto started = Clock::now();
  PtySession s(launch(argv, folder, 25, 80));
  s.waitFor([](const PtySession& p) { return p.bytesReceived() > 0 || p.ended(); });
  s.waitUntilStill(quiet);
  Start start;
  start.shownMs = ms(s.lastOutputAt() - started);
  start.cpuUs = runNs(s.pid()) / 1000;
  start.peakKiB = static_cast<double>(statusKiB(s.pid(), "VmHWM"));
  if (escape)
    s.press(Key::Escape);
  else
    s.type("q");
  s.waitForExit(Milliseconds{5000});
  return start;
}

void benchStart(const Settings& settings, const std::string& folder, const std::string& file) {
  std::printf("Start-up on a small file (200 lines) at 80x25; the CPU counts from the fork, the\n");
  std::printf("harness's own part before the program's start included, alike for both.\n\n");
  for (bool pc : {true, false}) {
    std::vector<std::string> mine = {settings.binary, file};
    if (!pc) mine.insert(mine.begin() + 1, "--linux");
    const std::vector<std::string> less = {"less", "-R", file};
    std::array<std::vector<double>, 2> shown, cpu, peak;
    for (int run = 0; run < 2 * settings.runs; ++run) {
      for (size_t k : {static_cast<size_t>(run % 2), static_cast<size_t>(1 - run % 2)}) {
        const Start s = k == 0 ? startOnce(mine, folder, pc, settings.quiet)
                               : startOnce(less, folder, false, settings.quiet);
        shown[k].push_back(s.shownMs);
        cpu[k].push_back(s.cpuUs);
        peak[k].push_back(s.peakKiB);
      }
    }
    header(pc ? "orlimba" : "orlimba --linux");
    line("first screen, ms", shown[0], shown[1], 2);
    line("CPU to it, us", cpu[0], cpu[1], 0);
    line("peak resident, KiB", peak[0], peak[1], 0);
    std::printf("\n");
  }
}

// --- The line count -----------------------------------------------------------------------

// The bar holds the whole count: "Top:1/N" with no "+" after N.
bool counted(const PtySession& s) {
  const std::string bar = s.rowText(1);
  const size_t top = bar.find("Top:");
  if (top == std::string::npos) return false;
  const size_t slash = bar.find('/', top);
  if (slash == std::string::npos) return false;
  size_t end = slash + 1;
  while (end < bar.size() &&
         (std::isdigit(static_cast<unsigned char>(bar[end])) || bar[end] == ','))
    ++end;
  return end > slash + 1 && (end == bar.size() || bar[end] != '+');
}

double wcMs(const std::string& file) {
  std::fflush(stdout);  // else the child's stdio would print the table so far again
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
    execlp("wc", "wc", "-l", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return ms(Clock::now() - started);
}

void benchCount(const Settings& settings, const std::string& folder) {
  const std::string file = settings.cache + "/text-1GiB.txt";
  if (makeTextFile(file, uint64_t{1} << 30)) std::fprintf(stderr, "made %s\n", file.c_str());
  wcMs(file);  // the file into the page cache
  std::array<std::vector<double>, 2> times;
  for (int run = 0; run < settings.runs; ++run) {
    for (size_t k : {static_cast<size_t>(run % 2), static_cast<size_t>(1 - run % 2)}) {
      if (k == 1) {
        times[1].push_back(wcMs(file));
        continue;
      }
      const auto started = Clock::now();
      PtySession s(launch({settings.binary, "--linux", file}, folder, 25, 80));
      s.waitFor(counted, Milliseconds{30000});
      times[0].push_back(ms(s.lastOutputAt() - started));
      s.type("q");
      s.waitForExit(Milliseconds{5000});
    }
  }
  std::printf("The line count of 1 GiB of text from the page cache, ms.\n\n");
  std::printf("%-24s %24s %24s %6s\n", "figure", "orlimba --linux", "wc -l", "ratio");
  std::printf("%-24s %24s %24s %6s\n", "------", "-------", "-----", "-----");
  line("start to the whole count", times[0], times[1], 0);
  std::printf("\n");
}

// --- The documents ------------------------------------------------------------------------

// Standard output of a shell command into a file of the folder; false if it gave nothing.
bool capture(const std::string& command, const std::string& path) {
  const std::string full = command + " > '" + path + "' 2>/dev/null";
  return std::system(full.c_str()) == 0 && std::filesystem::file_size(path) > 0;
}

std::vector<Document> documents(const Settings& settings, Folder& folder) {
  std::string text;
  for (const std::string& l : textLines(6000)) text.append(l).push_back('\n');
  folder.write("text.txt", text);
  std::vector<Document> docs = {{"ordinary text, 6,000 lines", "text.txt", "memory"}};
  if (capture("git -C '" + settings.source + "' log -p --no-color -n 300",
              folder.path + "/log.txt"))
    docs.push_back({"git log -p, 300 commits", "log.txt", "diff"});
  if (capture("MAN_KEEP_FORMATTING=1 MANWIDTH=80 man bash", folder.path + "/bash.txt"))
    docs.push_back({"man bash (overstruck bold and underline)", "bash.txt", "variable"});
  return docs;
}

int usage(const char* self, std::FILE* to, int status) {
  std::fprintf(to,
               "usage: %s [--runs N] [--only keys|start|count] [--cache DIR] [--orlimba PATH]\n"
               "       [--quiet MS]\n",
               self);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool value = i + 1 < argc;
    if (arg == "--runs" && value)
      settings.runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--only" && value)
      settings.only = argv[++i];
    else if (arg == "--cache" && value)
      settings.cache = argv[++i];
    else if (arg == "--orlimba" && value)
      settings.binary = argv[++i];
    else if (arg == "--quiet" && value)
      settings.quiet = Milliseconds{std::max(10, std::atoi(argv[++i]))};
    else
      return usage(argv[0], arg == "--help" ? stdout : stderr, arg == "--help" ? 0 : 2);
  }
  auto part = [&](const char* name) { return settings.only.empty() || settings.only == name; };
  try {
    Folder folder;
    std::printf("orlimba beside less -R: ptys behind libvterm, TERM=xterm-256color; %d runs in\n",
                settings.runs);
    std::printf("turns; median [min-max] of the runs, ratio of the medians. nproc %ld, %s.\n\n",
                sysconf(_SC_NPROCESSORS_ONLN), today().c_str());
    if (part("start")) {
      std::string small;
      for (const std::string& l : textLines(200)) small.append(l).push_back('\n');
      folder.write("small.txt", small);
      benchStart(settings, folder.path, "small.txt");
    }
    if (part("count")) benchCount(settings, folder.path);
    if (part("keys")) benchKeys(settings, documents(settings, folder), folder.path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "summary_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
