// The Linux viewer (`orlimba --linux`) and less side by side: each in a pseudo-terminal
// behind libvterm, the two taking turns at every step, so that whatever else the machine
// does weighs on both alike. It measures and prints, and only marks where a figure meets its
// target. Three parts:
//
//   big   A generated text file of 1 GiB, 29.5 million lines: the time to the first screen;
//         End, until the last line shows, and a key pressed once it shows or sent right
//         behind End; the anonymous memory after End (whether the file was copied); a
//         search for a word that is not there, until "Pattern not found"; and Ctrl-C while
//         that search runs. The file is made once into the cache folder (3 s here; a GiB of
//         disk) and kept.
//   keys  Bytes per key (Down, Up, PgDn, PgUp, End, Home) on an ordinary text file of 6,000
//         lines, at 80x25 and at 200x60.
//   pipe  A slow pipe: ten lines, then a silent writer: the time until they show (the
//         viewer waits for a full screen or a 100 ms pause), and the CPU used meanwhile.
//   filter  The filter (&) on the big file: a pattern that keeps nearly every line, one that
//         keeps few, and one that keeps none, until the window shows them (or the program
//         says it has looked through all).
//   follow  F on a file that grows: a line written, until it shows; the CPU while idle.
//   bigpipe  The big file through a pipe: End until its last line shows, beside cat | wc -l;
//         and yes | with no key for 3 s: the anonymous memory after each.
//
//   linux_bench [--only big|keys|pipe|grow|filter|follow|huge|bigpipe] [--runs N] [--cache DIR]
//               [--search-wait S] [--key-wait S] [--quiet MS] [--orlimba PATH] [--verbose]
//               [--show-bytes]
//
// `scripts/bench.sh linux [OPTIONS]` builds it and runs it alone.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_file.h"
#include "bench/big_pipe_bench.h"
#include "bench/huge_window_bench.h"
#include "bench/pty_bench.h"

namespace {

using namespace orlimba::bench;

constexpr uint64_t BIG_FILE_BYTES = uint64_t{1} << 30;
constexpr int KEYS_FILE_LINES = 6000;
const std::string NOT_FOUND = "Pattern not found";
constexpr size_t PIPE_LINES = 10;  // fewer than a screen: shown only once the input pauses
constexpr Milliseconds PIPE_IDLE{2000};
constexpr int FOLLOW_WRITES = 8;  // lines written to a followed file, a run

struct Settings {
  std::string binary = ORLIMBA_BINARY;
  std::string cache = ORLIMBA_BENCH_CACHE;
  std::string only;  // empty: both parts
  int runs = 3;
  Milliseconds searchWait{10000};
  Milliseconds keyWait{30000};
  Milliseconds quiet{60};
  bool verbose = false;
  bool showBytes = false;
};

std::array<Program, 2> programs(const Settings& settings, const std::string& file, int rows,
                                int cols) {
  // less with its defaults (no LESS, no LESSOPEN, no lesskey): its text starts on row 1, the
  // viewer's under its title bar. Both leave with q.
  return {Program{"orlimba", {settings.binary, "--linux", file}, false, 2, rows, cols},
          Program{"less", {"less", file}, false, 1, rows, cols}};
}

bool screenHolds(const PtySession& s, const std::string& text) {
  for (int r = 1; r <= s.rows(); ++r)
    if (s.rowText(r).find(text) != std::string::npos) return true;
  return false;
}

// The time from `from` until the screen meets `condition`; nothing if it did not within
// `bound`.
std::optional<double> until(PtySession& s, Clock::time_point from,
                            const std::function<bool(const PtySession&)>& condition,
                            Milliseconds bound) {
  if (!s.waitFor(condition, bound)) return std::nullopt;
  return std::max(0.0, ms(s.lastOutputAt() - from));
}

// --- The 1 GiB file ---------------------------------------------------------------------

struct BigResult {
  std::optional<double> firstScreenMs, endFirstByteMs, endMs, keyAfterEndMs, keyWithEndMs,
      notFoundMs, interruptMs;
  bool searchOverBeforeKey = false;
  long rssAnonKiB = -1, rssFileKiB = -1;
};

// One program on the big file, step by step.
class BigRun {
 public:
  BigRun(const Program& program, const std::string& folder, const Settings& settings)
      : program_(program), folder_(folder), settings_(settings) {}

  void start(const std::vector<std::string>& first) {
    result.firstScreenMs = launch(first);
    show("first screen");
  }

  // Afresh, End and Up sent together: until Up is answered, the line before the last on the
  // last text row. A program that answers no key while it works out the end shows it here.
  void keyRightAfterEnd(const std::vector<std::string>& first) {
    launch(first);
    const auto sent = Clock::now();
    session_->press(Key::End);
    session_->press(Key::Up);
    result.keyWithEndMs = until(
        *session_, sent,
        [&](const PtySession& s) { return s.trimmedRow(program_.rows - 1) == SECOND_LAST_LINE; },
        settings_.keyWait);
    show("End and Up at once");
    quit();
  }

  // "/word" Enter, until "Pattern not found"; past the bound, Ctrl-C ends the search.
  void searchAbsent() {
    settle();
    prompt();
    const auto sent = Clock::now();
    session_->send("\r");
    result.notFoundMs = until(
        *session_, sent, [](const PtySession& s) { return screenHolds(s, NOT_FOUND); },
        settings_.searchWait);
    show("search");
    if (!result.notFoundMs) session_->send("\x03");
    dismiss();
  }

  // The same search, and Ctrl-C 30 ms into it: until the bottom row changes.
  void interruptSearch() {
    settle();
    prompt();
    session_->send("\r");
    const auto into = Clock::now() + Milliseconds{30};
    while (Clock::now() < into) session_->pump(Milliseconds{5});
    if (screenHolds(*session_, NOT_FOUND)) {
      result.searchOverBeforeKey = true;
      dismiss();
      return;
    }
    const std::string bar = session_->rowText(program_.rows);
    const auto sent = Clock::now();
    session_->send("\x03");
    result.interruptMs = until(
        *session_, sent, [&](const PtySession& s) { return s.rowText(program_.rows) != bar; },
        settings_.keyWait);
    show("Ctrl-C in the search");
    dismiss();
  }

  // End until the last line shows on the last text row, then Up until the line before it
  // does; the memory after both.
  void endThenKey() {
    settle();
    const int last = program_.rows - 1;
    const auto sent = Clock::now();
    const size_t before = session_->bytesReceived();
    session_->press(Key::End);
    result.endFirstByteMs = until(
        *session_, sent, [&](const PtySession& s) { return s.bytesReceived() > before; },
        settings_.keyWait);
    result.endMs = until(
        *session_, sent, [&](const PtySession& s) { return s.trimmedRow(last) == LAST_LINE; },
        settings_.keyWait);
    show("End");
    const auto up = Clock::now();
    session_->press(Key::Up);
    result.keyAfterEndMs = until(
        *session_, up, [&](const PtySession& s) { return s.trimmedRow(last) == SECOND_LAST_LINE; },
        settings_.keyWait);
    show("Up after End");
    result.rssAnonKiB = statusKiB(session_->pid(), "RssAnon");
    result.rssFileKiB = statusKiB(session_->pid(), "RssFile");
  }

  // q; a program that does not end is killed with its session.
  void quit() {
    settle();
    session_->type("q");
    session_->waitForExit(Milliseconds{5000});
    session_.reset();
  }

  BigResult result;

 private:
  // Started, until its first screen shows.
  std::optional<double> launch(const std::vector<std::string>& first) {
    const int last = program_.rows - 1;
    const std::string& lastShown = first[static_cast<size_t>(last - program_.firstTextRow)];
    const auto started = Clock::now();
    session_ = std::make_unique<PtySession>(launchOptions(program_, folder_));
    const auto shown = until(
        *session_, started,
        [&](const PtySession& s) {
          return s.trimmedRow(program_.firstTextRow) == first[0] && s.trimmedRow(last) == lastShown;
        },
        Milliseconds{10000});
    if (!shown) throw std::runtime_error(program_.name + " showed no first screen:\n" + screen());
    return shown;
  }
  void prompt() {
    session_->type("/" + ABSENT_WORD);
    session_->waitFor(
        [](const PtySession& s) {
          return s.rowText(s.rows()).find(ABSENT_WORD) != std::string::npos;
        },
        Milliseconds{5000});
  }
  // less holds "Pattern not found" until a key, and takes any key but Enter as a command;
  // the viewer clears its message with the next key of its own.
  void dismiss() {
    session_->waitUntilStill(settings_.quiet, Milliseconds{2000});
    if (program_.name == "less" && screenHolds(*session_, NOT_FOUND)) {
      session_->send("\r");
      session_->waitUntilStill(settings_.quiet, Milliseconds{2000});
    }
  }
  // Whatever came while the other program had its turn.
  void settle() { session_->waitUntilStill(settings_.quiet, Milliseconds{2000}); }
  std::string screen() const { return session_->screenText(); }
  void show(const char* step) const {
    if (settings_.verbose)
      std::fprintf(stderr, "--- %s, %s:\n%s\n", program_.name.c_str(), step, screen().c_str());
  }

  const Program& program_;
  std::string folder_;
  const Settings& settings_;
  std::unique_ptr<PtySession> session_;
};

// Milliseconds, or how long was waited in vain.
std::string millis(const std::optional<double>& msValue, Milliseconds bound) {
  if (!msValue) return "> " + number(static_cast<double>(bound.count()) / 1000, 0) + " s";
  return number(*msValue, 1);
}

// The median of what was measured, or nothing when any run went past the bound.
std::optional<double> medianOf(const std::vector<BigResult>& results,
                               std::optional<double> BigResult::*figure) {
  std::vector<double> v;
  for (const BigResult& r : results) {
    if (!(r.*figure)) return std::nullopt;
    v.push_back(*(r.*figure));
  }
  return median(v);
}

void benchBigFile(const Settings& settings, Folder& home) {
  const std::string file = settings.cache + "/text-1GiB.txt";
  const auto making = Clock::now();
  if (makeTextFile(file, BIG_FILE_BYTES))
    std::fprintf(stderr, "made %s in %.1f s\n", file.c_str(), ms(Clock::now() - making) / 1000);
  const auto size = std::filesystem::file_size(file);
  const std::vector<std::string> first = textLines(60);
  const std::array<Program, 2> pair = programs(settings, file, 25, 80);

  std::array<std::vector<BigResult>, 2> results;
  for (int run = 0; run < settings.runs; ++run) {
    std::array<std::unique_ptr<BigRun>, 2> runs;
    for (size_t k = 0; k < 2; ++k) runs[k] = std::make_unique<BigRun>(pair[k], home.path, settings);
    // Each step by both, the lead changing from step to step and run to run.
    const std::vector<std::function<void(BigRun&)>> steps = {
        [&](BigRun& r) { r.start(first); },
        [](BigRun& r) { r.searchAbsent(); },
        [](BigRun& r) { r.interruptSearch(); },
        [](BigRun& r) { r.endThenKey(); },
        [](BigRun& r) { r.quit(); },
        [&](BigRun& r) { r.keyRightAfterEnd(first); },
    };
    for (size_t n = 0; n < steps.size(); ++n) {
      const size_t lead = (n + static_cast<size_t>(run)) % 2;
      for (size_t k : {lead, 1 - lead}) steps[n](*runs[k]);
    }
    for (size_t k = 0; k < 2; ++k) results[k].push_back(runs[k]->result);
    std::fprintf(stderr, "big file: run %d of %d done\n", run + 1, settings.runs);
  }

  const auto& mine = results[0];
  const auto& theirs = results[1];
  std::printf("The big file: %.2f GiB of ordinary text, %d runs at 80x25, medians.\n\n",
              static_cast<double>(size) / (1 << 30), settings.runs);
  row("figure", "orlimba --linux", "less", "ratio", "target");
  row("------", "---------------", "----", "-----", "------");
  auto timed = [](const char* figure, const std::optional<double>& a,
                  const std::optional<double>& b, Milliseconds bound, double targetMs,
                  const std::string& target) {
    row(figure, millis(a, bound), millis(b, bound), a && b ? ratio(*a, *b) : "-",
        target.empty() ? "" : verdict(a && *a <= targetMs, target));
  };
  timed("first screen, ms", medianOf(mine, &BigResult::firstScreenMs),
        medianOf(theirs, &BigResult::firstScreenMs), Milliseconds{10000}, 200, "within 0.2 s");
  timed("End, until the first byte, ms", medianOf(mine, &BigResult::endFirstByteMs),
        medianOf(theirs, &BigResult::endFirstByteMs), settings.keyWait, 200, "");
  timed("End, until the last line, ms", medianOf(mine, &BigResult::endMs),
        medianOf(theirs, &BigResult::endMs), settings.keyWait, 200, "within 0.2 s");
  timed("a key once the end shows, ms", medianOf(mine, &BigResult::keyAfterEndMs),
        medianOf(theirs, &BigResult::keyAfterEndMs), settings.keyWait, 200, "");
  timed("a key sent with End, ms", medianOf(mine, &BigResult::keyWithEndMs),
        medianOf(theirs, &BigResult::keyWithEndMs), settings.keyWait, 200,
        "at once (within 0.2 s)");

  auto worst = [](const std::vector<BigResult>& v, long BigResult::*figure) {
    long most = -1;
    for (const BigResult& r : v) most = std::max(most, r.*figure);
    return most;
  };
  auto mib = [](long kib) {
    return kib < 0 ? std::string("-") : number(static_cast<double>(kib) / 1024, 1);
  };
  const long anon = worst(mine, &BigResult::rssAnonKiB);
  const long theirAnon = worst(theirs, &BigResult::rssAnonKiB);
  row("RssAnon after End, MiB", mib(anon), mib(theirAnon),
      anon >= 0 && theirAnon > 0 ? ratio(static_cast<double>(anon), static_cast<double>(theirAnon))
                                 : "-",
      verdict(anon >= 0 && anon <= 64 * 1024, "at most 64 MiB (worst run)"));
  row("RssFile after End, MiB", mib(worst(mine, &BigResult::rssFileKiB)),
      mib(worst(theirs, &BigResult::rssFileKiB)), "-", "(the file's pages, shared)");
  // A copy of the file would be anonymous memory of the file's size.
  auto copied = [&](long kib) {
    return kib < 0 ? "-" : static_cast<uint64_t>(kib) * 1024 >= size / 2 ? "yes" : "no";
  };
  row("file copied into memory", copied(anon), copied(theirAnon), "-",
      verdict(anon >= 0 && std::string(copied(anon)) == "no", "not copied"));

  timed("absent word, not found, ms", medianOf(mine, &BigResult::notFoundMs),
        medianOf(theirs, &BigResult::notFoundMs), settings.searchWait, 1000, "within 1 s");
  auto interrupt = [&](const std::vector<BigResult>& v) -> std::string {
    for (const BigResult& r : v)
      if (r.searchOverBeforeKey) return "search over";
    const auto m = medianOf(v, &BigResult::interruptMs);
    return m ? number(*m, 1) : millis(std::nullopt, settings.keyWait);
  };
  const auto myInterrupt = medianOf(mine, &BigResult::interruptMs);
  row("Ctrl-C in that search, ms", interrupt(mine), interrupt(theirs), "-",
      verdict(myInterrupt && *myInterrupt <= 200, "answered while it runs"));
  std::printf("\n");
}

// --- A slow pipe ------------------------------------------------------------------------

struct PipeResult {
  std::optional<double> shownMs;
  double idleCpuMs = -1, idleRunUs = -1;
};

// Ten lines into standard input, then silence: the time until they show, and the CPU used
// while the writer says nothing more.
PipeResult pipeRun(const Program& program, const std::string& folder,
                   const std::vector<std::string>& lines) {
  LaunchOptions options = launchOptions(program, folder);
  options.standardInput = Redirect::pipe();
  PtySession session(options);
  std::string bytes;
  for (size_t i = 0; i < PIPE_LINES; ++i) bytes.append(lines[i]).push_back('\n');
  const auto sent = Clock::now();
  session.writeStandardInput(bytes);
  PipeResult result;
  const int lastRow = program.firstTextRow + static_cast<int>(PIPE_LINES) - 1;
  result.shownMs = until(
      session, sent,
      [&](const PtySession& s) {
        return s.trimmedRow(program.firstTextRow) == lines[0] &&
               s.trimmedRow(lastRow) == lines[PIPE_LINES - 1];
      },
      Milliseconds{5000});
  session.waitUntilStill(Milliseconds{200}, Milliseconds{2000});
  const double cpu = cpuMs(session.pid()), run = runNs(session.pid());
  const auto idleUntil = Clock::now() + PIPE_IDLE;
  while (Clock::now() < idleUntil) session.pump(Milliseconds{5});
  result.idleCpuMs = cpuMs(session.pid()) - cpu;
  if (run >= 0) result.idleRunUs = (runNs(session.pid()) - run) / 1000;
  session.closeStandardInput();
  session.type("q");
  session.waitForExit(Milliseconds{5000});
  return result;
}

void benchPipe(const Settings& settings, Folder& home) {
  const std::vector<std::string> lines = textLines(static_cast<int>(PIPE_LINES));
  // No name: standard input, the keys from the terminal.
  const Program orlimba{"orlimba", {settings.binary, "--linux"}, false, 2};
  const Program less{"less", {"less"}, false, 1};
  std::array<std::vector<double>, 2> shown, cpu, run;
  std::array<int, 2> missed{};
  for (int n = 0; n < settings.runs; ++n) {
    for (size_t k : {static_cast<size_t>(n % 2), static_cast<size_t>(1 - n % 2)}) {
      const PipeResult r = pipeRun(k == 0 ? orlimba : less, home.path, lines);
      if (r.shownMs)
        shown[k].push_back(*r.shownMs);
      else
        ++missed[k];
      cpu[k].push_back(r.idleCpuMs);
      if (r.idleRunUs >= 0) run[k].push_back(r.idleRunUs);
    }
  }
  std::printf("A slow pipe: %zu lines, then the writer silent for %lld s; %d runs, medians.\n\n",
              PIPE_LINES, static_cast<long long>(PIPE_IDLE.count() / 1000), settings.runs);
  row("figure", "orlimba --linux", "less", "ratio", "target");
  row("------", "---------------", "----", "-----", "------");
  auto shownText = [&](size_t k) {
    return missed[k] ? "> 5 s (" + std::to_string(missed[k]) + " runs)"
                     : number(median(shown[k]), 1);
  };
  row("lines shown, ms", shownText(0), shownText(1),
      missed[0] || missed[1] ? "-" : ratio(median(shown[0]), median(shown[1])),
      verdict(!missed[0] && median(shown[0]) <= 150, "at the 100 ms pause"));
  row("CPU while silent, ms", number(quantile(cpu[0], 1.0), 1), number(quantile(cpu[1], 1.0), 1),
      "-", verdict(quantile(cpu[0], 1.0) == 0, "none (worst run, clock ticks)"));
  if (!run[0].empty() && !run[1].empty())
    row("on-CPU while silent, us", number(quantile(run[0], 1.0), 1),
        number(quantile(run[1], 1.0), 1), "-", "(worst run, schedstat)");
  std::printf("\n");
}

// --- A file that grows by 1 GiB while viewed ---------------------------------------------

constexpr int GROWN_LINES = 100000;

// 100,000 numbered lines viewed at their end; the file then grows by a hole of 1 GiB (one
// line of zeros after the last) and g goes home: the time until q, sent right after g, ends
// the program, which has the growth to take in meanwhile.
std::optional<double> growthRun(const Program& program, const std::string& file,
                                const Settings& settings) {
  {
    std::FILE* out = std::fopen(file.c_str(), "we");
    if (!out) throw std::runtime_error("cannot write " + file);
    for (int i = 1; i <= GROWN_LINES; ++i) std::fprintf(out, "%d\n", i);
    std::fclose(out);
  }
  PtySession session(launchOptions(program, std::filesystem::path(file).parent_path()));
  const std::string lastLine = std::to_string(GROWN_LINES);
  session.waitFor([&](const PtySession& s) { return s.trimmedRow(program.firstTextRow) == "1"; },
                  Milliseconds{5000});
  session.waitUntilStill(settings.quiet, Milliseconds{2000});
  session.press(Key::End);
  session.waitFor([&](const PtySession& s) { return screenHolds(s, lastLine); },
                  Milliseconds{5000});
  session.waitUntilStill(settings.quiet, Milliseconds{2000});
  if (::truncate(file.c_str(), static_cast<off_t>(std::filesystem::file_size(file) + (1 << 30))) !=
      0)
    throw std::runtime_error("cannot grow " + file);
  session.type("g");
  const auto sent = Clock::now();
  session.type("q");
  const auto ended = session.waitForExit(settings.keyWait);
  if (!ended) return std::nullopt;
  return ms(session.endedAt() - sent);
}

void benchGrowth(const Settings& settings, Folder& home) {
  const std::string file = home.path + "/grown.txt";
  const std::array<Program, 2> pair = programs(settings, file, 25, 80);
  std::array<std::vector<double>, 2> quit;
  std::array<int, 2> missed{};
  for (int n = 0; n < settings.runs; ++n) {
    for (size_t k : {static_cast<size_t>(n % 2), static_cast<size_t>(1 - n % 2)}) {
      const std::optional<double> q = growthRun(pair[k], file, settings);
      if (q)
        quit[k].push_back(*q);
      else
        ++missed[k];
    }
  }
  std::filesystem::remove(file);
  std::printf(
      "A file that grows while viewed: %d lines at their end, then 1 GiB more (a hole),\n"
      "g and q at once; %d runs, medians.\n\n",
      GROWN_LINES, settings.runs);
  row("figure", "orlimba --linux", "less", "ratio", "target");
  row("------", "---------------", "----", "-----", "------");
  auto shown = [&](size_t k) {
    return missed[k] ? millis(std::nullopt, settings.keyWait) : number(median(quit[k]), 1);
  };
  row("q after the growth and g, ms", shown(0), shown(1),
      missed[0] || missed[1] ? "-" : ratio(median(quit[0]), median(quit[1])),
      verdict(!missed[0] && quantile(quit[0], 1.0) <= 50, "within 50 ms (worst run)"));
  std::printf("\n");
}

// --- Bytes per key ----------------------------------------------------------------------

void benchKeys(const Settings& settings, Folder& home) {
  const std::vector<std::string> lines = textLines(KEYS_FILE_LINES);
  std::string bytes;
  for (const std::string& line : lines) bytes.append(line).push_back('\n');
  home.write("text.txt", bytes);

  std::printf("Bytes per key: %d lines of ordinary text, %d runs of %zu presses, the programs\n",
              KEYS_FILE_LINES, settings.runs, keyRun().size());
  std::printf("taking turns at each press; means.\n\n");
  row("figure", "orlimba --linux", "less", "ratio", "target");
  row("------", "---------------", "----", "-----", "------");
  for (auto [rows, cols] : {std::pair{25, 80}, {60, 200}}) {
    const std::array<Program, 2> pair = programs(settings, "text.txt", rows, cols);
    std::array<std::map<std::string, std::vector<double>>, 2> sent, changed;
    bool firstScreensRight = true;
    std::array<std::map<std::string, std::string>, 2> sample;  // the third press of each kind
    for (int run = 0; run < settings.runs; ++run) {
      std::array<std::unique_ptr<Contender>, 2> contenders;
      for (size_t k : {static_cast<size_t>(run % 2), static_cast<size_t>(1 - run % 2)}) {
        contenders[k] = std::make_unique<Contender>(pair[k], home.path, lines, settings.quiet);
        firstScreensRight = firstScreensRight && contenders[k]->firstScreenRight;
      }
      const std::vector<const KeyKind*> presses = keyRun();
      for (size_t n = 0; n < presses.size(); ++n) {
        const size_t lead = (n + static_cast<size_t>(run)) % 2;
        for (size_t k : {lead, 1 - lead}) {
          const char* name = presses[n]->name;
          const bool keep = run == 0 && sent[k][name].size() == 2;
          std::string pressed;
          const KeySample s =
              contenders[k]->press(*presses[n], settings.quiet, keep ? &pressed : nullptr);
          if (keep) sample[k][name] = pressed;
          sent[k][name].push_back(static_cast<double>(s.bytes));
          changed[k][name].push_back(static_cast<double>(s.changed));
        }
      }
      for (auto& c : contenders) {
        ExitStatus status;
        c->quit(status);
      }
    }
    const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
    for (const KeyKind& kind : KEY_KINDS) {
      const double a = mean(sent[0][kind.name]), b = mean(sent[1][kind.name]);
      row("bytes per key, " + std::string(kind.name) + ", " + size, number(a, 1), number(b, 1),
          ratio(a, b), verdict(a < b, "below less's"));
    }
    for (const KeyKind& kind : KEY_KINDS) {
      const double a = mean(changed[0][kind.name]), b = mean(changed[1][kind.name]);
      row("changed cells, " + std::string(kind.name) + ", " + size, number(a, 1), number(b, 1),
          ratio(a, b), "(the floor)");
    }
    if (!firstScreensRight)
      std::printf("WARNING: at %s a first screen did not show the file's first lines\n",
                  size.c_str());
    if (settings.showBytes) {
      for (const KeyKind& kind : KEY_KINDS)
        for (size_t k = 0; k < 2; ++k)
          std::printf("%s %s %s: %s\n", pair[k].name.c_str(), kind.name, size.c_str(),
                      escaped(sample[k][kind.name]).c_str());
    }
  }
  std::printf("\n");
}

// --- The filter on the big file -------------------------------------------------------

// A filter typed on the first screen of the big file: the time until the window shows the
// lines it keeps (full, or for one that keeps none, until the program says it has looked
// through all of it).
struct FilterCase {
  const char* figure;
  std::string pattern;
  std::function<bool(const std::string&)> keeps;  // of a line; empty: none is kept
};

std::optional<double> filterRun(const Program& program, const std::string& folder,
                                const FilterCase& c, const Settings& settings) {
  PtySession s(launchOptions(program, folder));
  s.waitFor([&](const PtySession& p) { return p.bytesReceived() > 0; }, Milliseconds{10000});
  s.waitUntilStill(settings.quiet, Milliseconds{5000});
  std::vector<std::string> shown;  // the first lines kept, a window of them
  const int rows = program.rows - 1 - program.firstTextRow;
  TextLines text;
  std::string line;
  for (int n = 0; c.keeps && n < 1000000 && static_cast<int>(shown.size()) <= rows; ++n) {
    text.next(line);
    if (c.keeps(line)) shown.push_back(line);
  }
  s.type("&" + c.pattern);
  s.waitFor(
      [&](const PtySession& p) { return p.rowText(p.rows()).find(c.pattern) != std::string::npos; },
      Milliseconds{5000});
  const auto sent = Clock::now();
  s.send("\r");
  const auto done = until(
      s, sent,
      [&](const PtySession& p) {
        if (!c.keeps) {  // orlimba's counter says 0 and no more; less says it is at the end
          return p.rowText(1).find("/   0 ") != std::string::npos ||
                 p.rowText(p.rows()).find("(END)") != std::string::npos;
        }
        return p.trimmedRow(program.firstTextRow) == shown[0] &&
               p.trimmedRow(program.firstTextRow + rows) == shown[static_cast<size_t>(rows)];
      },
      settings.searchWait);
  if (settings.verbose) {
    std::fprintf(stderr, "--- %s, &%s:\n%s\n", program.name.c_str(), c.pattern.c_str(),
                 s.screenText().c_str());
  }
  s.send("\x03");
  s.type("q");
  s.waitForExit(Milliseconds{5000});
  return done;
}

void benchFilter(const Settings& settings, Folder& home) {
  const std::string file = settings.cache + "/text-1GiB.txt";
  makeTextFile(file, BIG_FILE_BYTES);
  const std::array<Program, 2> pair = programs(settings, file, 25, 80);
  const std::vector<FilterCase> cases = {
      {"&. (all but blanks), ms", ".", [](const std::string& l) { return !l.empty(); }},
      {"&^mark end (1 in 4,000), ms", "^mark end",
       [](const std::string& l) { return l.starts_with("mark end"); }},
      {"& an absent word, to 0, ms", ABSENT_WORD, nullptr},
  };
  std::printf(
      "The filter on the big file: typed on its first screen, %d runs at 80x25, medians.\n\n",
      settings.runs);
  row("figure", "orlimba --linux", "less", "ratio", "target");
  row("------", "---------------", "----", "-----", "------");
  for (const FilterCase& c : cases) {
    std::array<std::vector<double>, 2> times;
    std::array<int, 2> missed{};
    for (int run = 0; run < settings.runs; ++run) {
      for (size_t k : {static_cast<size_t>(run % 2), static_cast<size_t>(1 - run % 2)}) {
        const auto t = filterRun(pair[k], home.path, c, settings);
        if (t)
          times[k].push_back(*t);
        else
          ++missed[k];
      }
    }
    auto shown = [&](size_t k) {
      return missed[k] ? millis(std::nullopt, settings.searchWait) : number(median(times[k]), 1);
    };
    const bool met = !missed[0] && median(times[0]) <= 1000;
    row(c.figure, shown(0), shown(1),
        missed[0] || missed[1] ? "-" : ratio(median(times[0]), median(times[1])),
        c.keeps ? verdict(met, "within 1 s") : "");
  }
  std::printf("\n");
}

// --- Following a growing file -----------------------------------------------------------

struct FollowResult {
  std::vector<double> shownMs;  // from each line written to its showing
  double idleCpuMs = -1;
};

FollowResult followRun(const Program& program, const std::string& folder,
                       const Settings& settings) {
  const std::string path = folder + "/grows.txt";
  std::string start;
  for (const std::string& line : textLines(1000)) start.append(line).push_back('\n');
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  std::fwrite(start.data(), 1, start.size(), f);
  std::fflush(f);
  Program followed = program;
  followed.argv.back() = "grows.txt";
  PtySession s(launchOptions(followed, folder));
  s.waitFor([&](const PtySession& p) { return p.bytesReceived() > 0; }, Milliseconds{10000});
  s.waitUntilStill(settings.quiet, Milliseconds{5000});
  s.type("F");
  s.waitUntilStill(Milliseconds{300}, Milliseconds{5000});
  FollowResult result;
  const int last = program.rows - 1;
  for (int n = 0; n < FOLLOW_WRITES; ++n) {
    const std::string line = "followed line " + std::to_string(n);
    // Written at a different moment of the viewer's looks each time.
    const auto pause = Clock::now() + Milliseconds{(n * 37) % 100};
    while (Clock::now() < pause) s.pump(Milliseconds{1});
    const auto sent = Clock::now();
    std::fprintf(f, "%s\n", line.c_str());
    std::fflush(f);
    const auto t = until(
        s, sent, [&](const PtySession& p) { return p.trimmedRow(last) == line; },
        Milliseconds{5000});
    if (t) result.shownMs.push_back(*t);
  }
  s.waitUntilStill(Milliseconds{200}, Milliseconds{2000});
  const double cpu = cpuMs(s.pid());
  const auto idleUntil = Clock::now() + PIPE_IDLE;
  while (Clock::now() < idleUntil) s.pump(Milliseconds{5});
  result.idleCpuMs = cpuMs(s.pid()) - cpu;
  std::fclose(f);
  s.send("\x03");
  s.type("q");
  s.waitForExit(Milliseconds{5000});
  return result;
}

void benchFollow(const Settings& settings, Folder& home) {
  const std::array<Program, 2> pair = programs(settings, "grows.txt", 25, 80);
  std::array<std::vector<double>, 2> shown, cpu;
  for (int run = 0; run < settings.runs; ++run) {
    for (size_t k : {static_cast<size_t>(run % 2), static_cast<size_t>(1 - run % 2)}) {
      const FollowResult r = followRun(pair[k], home.path, settings);
      shown[k].insert(shown[k].end(), r.shownMs.begin(), r.shownMs.end());
      cpu[k].push_back(r.idleCpuMs);
    }
  }
  std::printf("F on a file that grows: a line written %d times a run, %d runs; medians.\n\n",
              FOLLOW_WRITES, settings.runs);
  row("figure", "orlimba --linux", "less", "ratio", "target");
  row("------", "---------------", "----", "-----", "------");
  const size_t writes = static_cast<size_t>(FOLLOW_WRITES * settings.runs);
  auto text = [&](size_t k) {
    return shown[k].size() < writes ? std::to_string(writes - shown[k].size()) + " not shown"
                                    : number(median(shown[k]), 1);
  };
  row("F: a line written, shown, ms", text(0), text(1),
      shown[0].empty() || shown[1].empty() ? "-" : ratio(median(shown[0]), median(shown[1])), "");
  row("F: CPU idle for 2 s, ms", number(quantile(cpu[0], 1.0), 1), number(quantile(cpu[1], 1.0), 1),
      "-", "(worst run, clock ticks)");
  std::printf("\n");
}

int usage(const char* self, std::FILE* to, int status) {
  std::fprintf(to,
               "usage: %s [--only big|keys|pipe|grow|filter|follow|huge|bigpipe] [--runs N]\n"
               "       [--cache DIR] [--search-wait S] [--key-wait S] [--quiet MS] [--orlimba "
               "PATH] [--verbose]\n"
               "       [--show-bytes]\n"
               "orlimba --linux and less side by side: the 1 GiB file (big), the bytes per key\n"
               "(keys), a slow pipe (pipe), a file that grows by 1 GiB (grow), the filter on the\n"
               "big file (filter), F on a growing file (follow), a window of 10000x10000 (huge),\n"
               "and the big file and yes through a pipe (bigpipe). The big file is made once\n"
               "into the cache folder (default %s).\n",
               self, ORLIMBA_BENCH_CACHE);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool value = i + 1 < argc;
    if (arg == "--only" && value) {
      settings.only = argv[++i];
      if (settings.only != "big" && settings.only != "keys" && settings.only != "pipe" &&
          settings.only != "grow" && settings.only != "filter" && settings.only != "follow" &&
          settings.only != "huge" && settings.only != "bigpipe")
        return usage(argv[0], stderr, 2);
    } else if (arg == "--runs" && value) {
      settings.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--cache" && value) {
      settings.cache = argv[++i];
    } else if (arg == "--search-wait" && value) {
      settings.searchWait = Milliseconds{1000 * std::max(1, std::atoi(argv[++i]))};
    } else if (arg == "--key-wait" && value) {
      settings.keyWait = Milliseconds{1000 * std::max(1, std::atoi(argv[++i]))};
    } else if (arg == "--quiet" && value) {
      settings.quiet = Milliseconds{std::max(10, std::atoi(argv[++i]))};
    } else if (arg == "--orlimba" && value) {
      settings.binary = argv[++i];
    } else if (arg == "--verbose") {
      settings.verbose = true;
    } else if (arg == "--show-bytes") {
      settings.showBytes = true;
    } else if (arg == "--help") {
      return usage(argv[0], stdout, 0);
    } else {
      return usage(argv[0], stderr, 2);
    }
  }
  // The programs get the harness's plain environment (no LESS, no LESSOPEN) and the
  // scratch folder as HOME.
  try {
    Folder home;
    std::printf("orlimba --linux against less: ptys behind libvterm, TERM=xterm-256color,\n");
    std::printf("nproc %ld, %s. Figures that ran past their wait show as \"> N s\".\n\n",
                sysconf(_SC_NPROCESSORS_ONLN), today().c_str());
    if (settings.only.empty() || settings.only == "big") benchBigFile(settings, home);
    if (settings.only.empty() || settings.only == "keys") benchKeys(settings, home);
    if (settings.only.empty() || settings.only == "pipe") benchPipe(settings, home);
    if (settings.only.empty() || settings.only == "grow") benchGrowth(settings, home);
    if (settings.only.empty() || settings.only == "filter") benchFilter(settings, home);
    if (settings.only.empty() || settings.only == "follow") benchFollow(settings, home);
    if (settings.only.empty() || settings.only == "huge") {
      std::string bytes;
      for (const std::string& line : textLines(KEYS_FILE_LINES)) bytes.append(line).push_back('\n');
      benchHugeWindow(settings.binary, home.write("huge.txt", bytes), home.path, settings.runs);
    }
    if (settings.only.empty() || settings.only == "bigpipe") {
      const std::string file = settings.cache + "/text-1GiB.txt";
      makeTextFile(file, BIG_FILE_BYTES);
      benchBigPipe(settings.binary, file, home.path, settings.runs, settings.keyWait);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "linux_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
