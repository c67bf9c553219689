// Running the programs under comparison: one child at a time with its own environment and output file,
// timed from just before fork to the end of wait4, with the CPU time and peak memory the kernel counted.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kiln::bench {

struct Command {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  std::vector<std::string> env;   // "KEY=value" entries that replace or extend this process's environment
  std::string out;                // standard output goes to this file; empty: /dev/null
  std::string dir;                // working folder; empty: the current one

  // The command as one shell line, for the report.
  std::string text() const;
};

struct Timing {
  double seconds = 0;     // wall time
  double cpuSeconds = 0;  // user + system of the child and the children it waited for
  long maxRssKiB = 0;     // the largest resident set among them
  int exitCode = -1;      // 128 + signal for a signal death
  int64_t startNs = 0;    // CLOCK_MONOTONIC just before fork
  std::string err;        // what it wrote to standard error (the first 4 KiB)
};

// Runs the command to its end.
Timing timed(const Command& c);

// Starts the command and returns at once; standard error goes to errPath (or /dev/null).
pid_t startBackground(const Command& c, const std::string& errPath = "");
// SIGKILL to pid and to every process below it, then reaps pid.
void killTree(pid_t pid);
// Reaps pid if it has ended; its exit code, or -1 while it runs.
int reapIfDone(pid_t pid);

// User + system CPU seconds pid has used so far, its ended threads included (from /proc/PID/stat).
double cpuSecondsOf(pid_t pid);

// Nanoseconds pid's threads that are alive have run on a processor (/proc/PID/task/*/schedstat).
int64_t runNsOf(pid_t pid);
// The largest resident set pid has had so far (VmHWM), in KiB; 0 when it cannot be read.
long peakRssKiBOf(pid_t pid);

int64_t monotonicNs();
// Runs a shell line and gives its standard output; "" when it fails.
std::string capture(const std::string& shellLine);
// Removes a folder tree (nothing when it is missing).
void removeTree(const std::string& path);
// Flushes dirty pages, then drops the page cache when this process may; false when it may not.
bool dropCaches();
void syncDisks();

}  // namespace kiln::bench
