// Programs under a pseudo terminal (the setup command), their process trees, and plain commands for the
// system programs the installer starts (dialogs, game launchers, file openers).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sys/error.h"

namespace kiln::term {

// One running pseudo-terminal process, made by Start.
class Proc {
 public:
  virtual ~Proc() = default;

  // Reader: up to cap bytes of the terminal's output. Gives a positive count, 0 at the end of output
  // (the program and everything holding the terminal have ended, all output read; or two seconds after
  // the program ended, whatever still held the terminal then killed), or an error.
  virtual Result<size_t> Read(char* buf, size_t cap) = 0;
  // Writer: bytes for the program's input, as a terminal's keys send them (text as UTF-8, Enter "\r",
  // Backspace "\x7f", Ctrl+C "\x03"); the terminal echoes them and turns Ctrl+C into an interrupt. May
  // be called from another thread while Read and Wait run; never waits for the program: an error when
  // its input is full, once it has ended, and after Wait.
  virtual Error Write(std::string_view bytes) = 0;
  // The process id that Kill takes to end the program with everything it started: on Linux its
  // keeper's (the parent that holds the program's whole tree), on Windows the program's own.
  virtual int64_t Pid() const = 0;
  // Blocks until the program has ended (it then ends whatever the program started that still runs),
  // releases the terminal and gives the exit status (0 to 4294967295; an end by signal n gives
  // 128 + n). A second call gives the same code at once.
  virtual uint32_t Wait() = 0;
};

// Starts name (looked up first as lookPath(name, dir) does; a failed lookup makes nothing) with args in
// dir under a 250 by 50 pseudo terminal that is its controlling terminal and standard input, output and
// error, with this process's environment. Every failure releases what was made.
Result<std::unique_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args);

// Ends the process and all its descendants, and for a session leader with a controlling terminal (a
// Start'ed program) every process that holds that terminal open, and returns when they are gone. Silent
// for a pid that is gone. On Windows it ends only a program that Start started in this process and that
// still runs, with everything in its job; a pid alone ends nothing.
void Kill(int64_t pid);

// Looks name up the way a program started in dir finds it: a relative name with a separator
// ("./setup.sh", "tools/build.sh") is taken from dir (the current folder when dir is empty), an
// absolute one as it is, a bare name is searched on PATH. Fails with "exec: \"name\": executable file
// not found in $PATH" ("%PATH%" on Windows).
Result<std::string> lookPath(const std::string& name, const std::string& dir = "");

// A system program with its arguments (an argument vector, never a shell string), looked up as
// lookPath(name, dir) does. On Windows it starts without a console window.
struct Command {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> env;  // "KEY=value" entries added to this process's environment
  std::string dir;               // working folder; empty keeps the current one

  struct Finished {
    uint32_t exitCode = 0;
    std::string output;  // standard output
  };
  // Runs to completion, capturing standard output. An error when it cannot be started.
  Result<Finished> run() const;
  // Starts it and returns at once; a background task waits for it so that it is reaped, then calls
  // ended (when given) with its exit status, on that task.
  Error startReaped(std::function<void(uint32_t exitCode)> ended = {}) const;
};

// Terminal output made plain: cursor-forward sequences become spaces (at most 250), row-start cursor
// moves become line feeds, other control sequences vanish (control sequences with any parameters and
// intermediates; control strings: OSC, DCS, SOS, PM, APC, each up to its BEL or ESC "\"; charset
// designations and other escapes), a run of CRs before LF becomes that LF. Keeps no state.
std::string Clean(std::string_view s);

// Cleans one run's output chunk by chunk, carrying an escape sequence or CR that a chunk boundary cut
// over to the next chunk, so that the cleaned text does not depend on where the reads split it.
class CleanCarry {
 public:
  // The cleaned text of everything complete so far. Holds back the one unfinished escape sequence at
  // the end (a lone ESC, ESC "[" with parameters only, a control string without its BEL or ESC "\"; at
  // most 4096 bytes: a longer sequence is let through as it is, a longer control string, such as an
  // image, is dropped up to its end) and trailing CRs, which may still precede an LF.
  std::string feed(std::string_view chunk);
  // What is still held back, cleaned, at the end of the output.
  std::string flush();

 private:
  std::string pending_;     // raw bytes of an unfinished escape sequence
  size_t carriedCrs_ = 0;   // cleaned CRs held back until the next byte shows whether LF follows
  bool dropping_ = false;   // inside a control string too long to hold: dropped up to its end
};

}  // namespace kiln::term
