// What the record's tests share: a window whose scale and input a test sets, and the embedded faces.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/embedded.h"
#include "app/screen.h"
#include "ui/canvas.h"

namespace kiln::app::testing {

class FakeScreen : public Screen {
 public:
  FakeScreen() = default;
  explicit FakeScreen(Input start) : in(start) {}
  double k = 1;
  Input in{-100, -100, false, false};  // the pointer starts outside the window
  bool hand = false;
  std::vector<std::string> titles;   // every title set, in order
  std::vector<std::string> notices;  // every notification's summary, in order
  struct Progress {
    bool running;
    int64_t step, steps;
    bool operator==(const Progress&) const = default;
  };
  std::vector<Progress> progressShown;  // every progress change, in order
  double scale() override { return k; }
  Input input() override { return in; }
  void setCursor(bool h) override { hand = h; }
  void setTitle(const std::string& t) override { titles.push_back(t); }
  void notify(const std::string& summary) override { notices.push_back(summary); }
  void progress(bool running, int64_t step, int64_t steps) override {
    progressShown.push_back({running, step, steps});
  }
};

inline std::shared_ptr<ui::Fonts> loadFonts() {
  auto f = ui::Fonts::load(embedded::fontRegular(), embedded::fontBold(), embedded::fontMono());
  EXPECT_TRUE(f.ok()) << f.error().text();
  return f.ok() ? *f : nullptr;
}

}  // namespace kiln::app::testing
