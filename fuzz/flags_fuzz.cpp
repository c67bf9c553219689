// The flag parser on any argument list (the input's NUL bytes separate the arguments), with the
// program's own three flags: it goes on with no complaint, or stops with 0 or 2 and the usage text.
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "sys/flags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string cur;
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0) {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += char(data[i]);
    }
  }
  if (!cur.empty()) args.push_back(cur);

  std::string shots;
  bool build = false, all = false;
  kiln::sys::FlagSet flags("kiln");
  flags.stringFlag(&shots, "shots", "render each screen into this folder as a PNG, then quit");
  flags.boolFlag(&build, "build", "start building at once");
  flags.boolFlag(&all, "all", "the all-games launcher");
  auto outcome = flags.parse(args);
  if (outcome.proceed) {
    FUZZ_CHECK(outcome.complaint.empty());
  } else {
    FUZZ_CHECK(outcome.exitCode == 0 || outcome.exitCode == 2);
    FUZZ_CHECK(outcome.complaint.find("Usage of kiln:\n") != std::string::npos);
  }
  return 0;
}
