// One build run.
//
//   start (frame thread)     resets the guarded state, opens the log, starts the run's task
//   work (the task)          brings the sources, expands and starts the setup, streams its output into out
//   finish (the task)        decides the reason, writes the trailer, hands the outcome over, ends `active`
#include "app/run.h"

#include <fcntl.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstring>

#include "app/program_info.h"
#include "fetch/hosts.h"
#include "sys/awake.h"
#include "sys/files.h"
#include "sys/log.h"
#include "sys/path.h"
#include "sys/product.h"
#include "sys/strings.h"
#include "sys/task.h"
#include "term/answers.h"
#include "ui/canvas.h"
#include "ui/utf8.h"

namespace kiln::app {

namespace {

const char* const stoppedMarker = "Setup stopped:";

// The text with its first UTF-8 character upper-cased.
std::string upperFirst(const std::string& s) {
  if (s.empty()) return s;
  utf8proc_int32_t cp;
  utf8proc_ssize_t len =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), utf8proc_ssize_t(s.size()), &cp);
  if (len <= 0) return s;
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(utf8proc_toupper(cp), buf);
  return std::string(reinterpret_cast<char*>(buf), n) + s.substr(len);
}

}  // namespace

Run::Run(SourcePipeline::Fetch fetch, Starter start) : fetch_(std::move(fetch)), start_(std::move(start)) {
  if (!start_) start_ = term::Start;
}

bool Run::start(Plan plan, const sys::Clock& clock, Ended ended) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A cancelled run that has not handed its outcome over yet still owns the state.
    if (s_.active) return false;
    clock_ = &clock;
    s_.con.reset("Getting the kiln's source");
    s_.reason.clear();
    s_.start = clock.steady();
    s_.times.clear();
    s_.timedStep = s_.con.step;
    s_.timedText = s_.con.stepText;
    s_.stepStart = s_.start;
    s_.download.clear();
    s_.speed.clear();
    s_.input = false;
    s_.active = true;
    s_.cancelled = cancelled;
  }
  std::shared_ptr<BuildLog> log;
  if (!plan.logPath.empty()) log = std::make_shared<BuildLog>(plan.logPath, plan.logLimits);
  if (log && !log->isOpen()) log.reset();  // the run goes on without its log
  if (log) {
    log->write(strf("%s: %s at %s, %s/%s\ngame: %s\nbuilding in: %s\n", sys::productName, plan.m.Repo.c_str(),
                    plan.commit.c_str(), manifest::osKey, archName(), plan.st.Game.c_str(),
                    plan.repoDir.c_str()));
  }
  auto shared = std::make_shared<Plan>(std::move(plan));
  sys::spawn([this, shared, log, cancelled, &clock, ended = std::move(ended)] {
    int64_t code;
    {
      // The computer stays awake while the sources arrive and the setup runs, however the run ends.
      sys::Awake awake("Building " + shared->m.Title);
      code = work(*shared, log.get(), *cancelled);
    }
    finish(code, *shared, log.get(), clock, ended);
  });
  return true;
}

void Run::setReason(const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  s_.reason = text;
}

void Run::out(std::string_view s, BuildLog* log) {
  if (s.empty()) return;
  if (log) {
    // The run's task writes a chunk of setup output at a time: one buffer serves them all.
    thread_local std::string text;
    text.assign(s);
    std::replace(text.begin(), text.end(), '\r', '\n');
    log->write(text);
  }
  sys::Steady::time_point now = clock_.load()->steady();
  std::lock_guard<std::mutex> lock(mu_);
  s_.lastOutput = now;
  // Line by line, so that every step of a chunk that holds several gets its time.
  for (size_t at = 0; at < s.size();) {
    size_t end = std::min(s.find('\n', at), s.size() - 1) + 1;
    s_.con.out(s.substr(at, end - at));
    timeSteps(now);
    at = end;
  }
}

void Run::timeSteps(sys::Steady::time_point now) {
  if (s_.con.step == s_.timedStep && s_.con.stepText == s_.timedText) return;
  s_.times.push_back({s_.timedStep, s_.timedText, sys::secondsBetween(s_.stepStart, now)});
  s_.timedStep = s_.con.step;
  s_.timedText = s_.con.stepText;
  s_.stepStart = now;
}

int64_t Run::work(const Plan& plan, BuildLog* log, const std::atomic<bool>& cancelled) {
  std::vector<manifest::Source> sources{{plan.m.Repo, plan.commit, plan.m.name()}};
  sources.insert(sources.end(), plan.m.Sources.begin(), plan.m.Sources.end());
  // A manifest comes from the network in all-games mode: it may not write outside the build root, nor
  // over the build root itself ("", ".", "a/.."), and a reference that names no archive address is
  // refused before anything is downloaded.
  for (const manifest::Source& s : sources) {
    if (sys::isAbsolutePath(s.Dir) || !sys::within(plan.st.Root, s.Dir) || sys::cleanPath(s.Dir) == ".") {
      std::string why = "The manifest puts " + s.Repo + " outside the build folder.";
      out(why + "\n", log);
      setReason(why);
      return -1;
    }
    if (Result<std::string> ref = fetch::escapeRef(s.Ref); !ref.ok()) {
      out(ref.error().text() + "\n", log);
      setReason("The manifest names an unusable reference for " + s.Repo + ".");
      return -1;
    }
  }

  SourcePipeline::Report report;
  report.out = [this, log](std::string_view s) { out(s, log); };
  report.progress = [this](std::string_view s) {
    std::lock_guard<std::mutex> lock(mu_);
    s_.con.out(s);
  };
  report.reason = [this](const std::string& text) { setReason(text); };
  report.download = [this](const std::string& repo, int64_t received, int64_t total) {
    sys::Steady::time_point now = clock_.load()->steady();
    std::lock_guard<std::mutex> lock(mu_);
    if (received < 0) {
      if (s_.download == repo) s_.download.clear();
      return;
    }
    if (s_.download != repo) s_.speed.clear();
    s_.download = repo;
    s_.received = received;
    s_.total = total;
    s_.speed.add(now, received);
  };
  if (!SourcePipeline(fetch_, std::move(report), cancelled).run(plan.st.Root, sources)) return -1;
  if (cancelled) return -1;

  std::vector<std::string> args = manifest::perOS(plan.m.Setup);
  std::string choices = join(plan.m.picked(plan.st.Picked.value_or(std::vector<std::string>{})), ",");
  for (std::string& a : args) a = replaceAll(replaceAll(a, "{game}", plan.st.Game), "{choices}", choices);
  if (args.empty()) {
    setReason(std::string("This installer has no setup command for ") + manifest::osKey + ".");
    return -1;
  }
  out("\n> " + join(args, " ") + "\n", log);

  auto started = start_(plan.repoDir, args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  if (!started.ok()) {
    out(started.error().text() + "\n", log);
    setReason("Could not start the setup: " + started.error().text());
    return -1;
  }
  std::unique_ptr<term::Proc>& proc = *started;
  bool cancelledMeanwhile;
  {
    std::lock_guard<std::mutex> lock(mu_);
    s_.pid = proc->Pid();
    s_.input = true;
    s_.lastOutput = clock_.load()->steady();
    cancelledMeanwhile = cancelled;  // a cancel that came before pid was set killed nothing
  }
  if (cancelledMeanwhile) term::Kill(proc->Pid());
  {
    std::lock_guard<std::mutex> lock(inputMu_);
    input_ = proc.get();
  }

  streamOutput(*proc, log);
  // The keys stop before Wait releases the terminal and the process is dropped.
  {
    std::lock_guard<std::mutex> lock(inputMu_);
    input_ = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    s_.input = false;
  }
  return int64_t(proc->Wait());
}

void Run::streamOutput(term::Proc& proc, BuildLog* log) {
  term::CleanCarry carry;
  term::QueryScanner queries;
  char buf[4096];
  for (;;) {
    Result<size_t> n = proc.Read(buf, sizeof buf);
    if (!n.ok() || *n == 0) break;
    std::string_view chunk(buf, *n);
    // A query (where the cursor is, what terminal this is, its colours) is answered as a terminal
    // would, once the output before it is on the console.
    size_t shown = 0;
    for (const term::Asked& asked : queries.feed(chunk)) {
      out(carry.feed(chunk.substr(shown, asked.end - shown)), log);
      shown = asked.end;
      term::Cursor cursor;
      {
        std::lock_guard<std::mutex> lock(mu_);
        cursor = term::cursorAfter(s_.con.lines.size(), s_.con.lines.back());
      }
      // A program that has ended meanwhile reads no answer.
      (void)proc.Write(term::answer(asked, cursor, {ui::dim.r, ui::dim.g, ui::dim.b},
                                    {ui::consoleBox.r, ui::consoleBox.g, ui::consoleBox.b}));
    }
    out(carry.feed(chunk.substr(shown)), log);
  }
  out(carry.flush(), log);
}

void Run::finish(int64_t code, const Plan& plan, BuildLog* log, const sys::Clock& clock, const Ended& ended) {
  int64_t outcome;
  std::string reason;
  long long secs;
  {
    std::lock_guard<std::mutex> lock(mu_);
    s_.pid = 0;
    outcome = *s_.cancelled ? -2 : code;
    s_.download.clear();
    // A build that ended well: its last step ended with the setup.
    if (outcome == 0)
      s_.times.push_back({s_.timedStep, s_.timedText, sys::secondsBetween(s_.stepStart, clock.steady())});
    if (s_.reason.empty()) {
      for (auto line = s_.con.lines.rbegin(); line != s_.con.lines.rend(); ++line) {
        size_t at = line->find(stoppedMarker);
        if (at == std::string::npos) continue;
        s_.reason = ui::trimSpace(std::string_view(*line).substr(at + std::strlen(stoppedMarker)));
        break;
      }
    }
    if (s_.reason.empty() && outcome != 0)
      s_.reason = strf("The setup ended with exit code %lld.", (long long)outcome);
    s_.reason = upperFirst(s_.reason);
    if (outcome == -2) s_.reason = "cancelled";  // a cancel is no failure, whatever the run was doing then
    reason = s_.reason;
    secs = sys::secondsBetween(s_.start, clock.steady());
  }
  if (log) {
    log->write(
        strf("\n== exit code %lld after %s\n", (long long)outcome, console::formatDuration(secs).c_str()));
    sys::note(strf("setup exit %lld: %s (its output: %s)", (long long)outcome, reason.c_str(),
                   plan.logPath.c_str()));
    log->close();
  } else {
    sys::note(strf("setup exit %lld: %s", (long long)outcome, reason.c_str()));
  }
  // The outcome is queued before `active` ends, so that whoever sees the run inactive finds it queued.
  ended(outcome, plan.commit);
  std::lock_guard<std::mutex> lock(mu_);
  s_.active = false;
}

void Run::cancel() {
  int64_t running;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!s_.active || !s_.cancelled) return;
    *s_.cancelled = true;
    running = s_.pid;
  }
  if (running != 0) term::Kill(running);
}

void Run::kill() {
  int64_t running;
  {
    std::lock_guard<std::mutex> lock(mu_);
    running = s_.pid;
  }
  if (running != 0) term::Kill(running);
}

bool Run::write(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(inputMu_);
  // A setup that has ended, or whose input is full, takes nothing: the keys are dropped.
  return input_ && !input_->Write(bytes);
}

bool Run::active() const {
  std::lock_guard<std::mutex> lock(mu_);
  return s_.active;
}

Run::Snapshot Run::snapshot(sys::Steady::time_point now, size_t lines, size_t tail) const {
  Snapshot v;
  std::lock_guard<std::mutex> lock(mu_);
  v.active = s_.active;
  v.stopping = s_.active && s_.cancelled && *s_.cancelled;
  v.step = s_.con.step;
  v.steps = s_.con.steps;
  v.stepText = s_.con.stepText;
  v.elapsed = sys::secondsBetween(s_.start, now);
  size_t first = s_.con.lines.size() > lines ? s_.con.lines.size() - lines : 0;
  v.lines.assign(s_.con.lines.begin() + long(first), s_.con.lines.end());
  for (auto it = s_.con.lines.rbegin(); it != s_.con.lines.rend() && v.tail.size() < tail; ++it) {
    std::string_view l = *it;
    while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
    if (ui::trimSpace(l).empty()) continue;
    v.tail.emplace_back(l);
  }
  std::reverse(v.tail.begin(), v.tail.end());
  v.reason = s_.reason;
  v.stepSpent = sys::secondsBetween(s_.stepStart, now);
  if (!s_.download.empty()) {
    v.download = s_.download;
    v.received = s_.received;
    v.total = s_.total;
    v.speed = s_.speed.bytesPerSecond(now);
  }
  v.input = s_.input;
  v.waiting = s_.input && !s_.con.lines.back().empty() && now - s_.lastOutput >= waitingAfter;
  return v;
}

std::vector<manifest::StepTime> Run::stepTimes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return s_.times;
}

void Run::edit(const std::function<void(State&)>& fn) {
  std::lock_guard<std::mutex> lock(mu_);
  fn(s_);
}

}  // namespace kiln::app
