// Drawing primitives: the palette, shapes and text, all in logical pixels of the 900 by 580 design and
// multiplied by the device scale factor k just before Cairo sees them.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/error.h"

namespace kiln::ui {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Color&) const = default;
};

// 0xRRGGBB as an opaque colour; the top byte is ignored.
Color rgb(uint32_t v);
// Each of red, green and blue plus d, clamped to 0..255; alpha 255.
Color lighten(Color c, int d);

extern const Color bg, panel, edge, ink, dim, good, warn, bad;
inline constexpr Color white{255, 255, 255, 255};
inline constexpr Color headerBand{11, 14, 20, 255};
inline constexpr Color consoleBox{10, 12, 17, 255};
inline constexpr Color defaultAccent{208, 52, 44, 255};
// The dark label colour on a light accent: dark enough (luminance under 0.00185) that white or it
// reaches 4.5:1 on any face (ui/contrast.h).
inline constexpr Color nearBlack{5, 6, 8, 255};
// The edge of a control's empty parts (an unticked box, the bar's track): 3:1 or more against bg,
// panel and lighten(panel, 12), a card under the pointer.
inline constexpr Color outline{0x74, 0x7b, 0x8c, 255};

// Face kinds.
enum Kind : int { regular = 0, bold = 1, mono = 2 };

// One sized face: what text() and width() need.
struct Face;

// The three font sources and the cache of sized faces, keyed by (int(k * size * 4), kind).
class Fonts {
 public:
  // Parses the three TrueType files (regular, bold, monospaced); the first that fails gives its error.
  static Result<std::shared_ptr<Fonts>> load(std::string_view regularTTF, std::string_view boldTTF,
                                             std::string_view monoTTF);
  ~Fonts();
  // The face for a size in logical pixels at scale k, made on first use with pixel size k * size.
  Face& face(double k, double size, int kind);
  size_t cachedFaces() const;
  // The key a size falls under.
  static std::pair<int, int> key(double k, double size, int kind) { return {int(k * size * 4), kind}; }
  // The pixel size of the cached face under a key, for tests.
  double pixelSize(std::pair<int, int> key) const;

  struct Impl;
  // The library's inside (ui/face.h), for the text operations.
  Impl* impl() { return impl_.get(); }

 private:
  Fonts() = default;
  std::unique_ptr<Impl> impl_;
};

struct Rect {
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  // Left and top edges inside, right and bottom edges outside.
  bool contains(int x, int y) const { return minX <= x && x < maxX && minY <= y && y < maxY; }
  bool operator==(const Rect&) const = default;
};

// A click target: a rectangle in logical pixels, the action a press on it calls, and what the keyboard
// does with it besides focusing it: Enter presses the screen's `main` target when nothing is focused,
// Escape presses its `back` target. For assistive technology it is also a control of some kind with a
// name (the label's whole text, also when the label drawn is shortened) and, for a check box, whether it
// is ticked.
struct Hit {
  enum class Role { plain, main, back };
  enum class Kind { button, checkBox, link, listItem };
  Rect r;
  std::function<void()> fn;
  Role role = Role::plain;
  // The keyboard's order: groups ascending (a page's columns, the header last), each in reading order.
  int group = 0;
  // A name that stays with the target when it moves (a row of a scrolled list); empty: the target is
  // known by its rectangle from one frame to the next.
  std::string id = {};
  // A row of a scrolled list outside its view: the keyboard may move to it (which scrolls it in), a
  // press never lands on it and it is not drawn.
  bool hidden = false;
  // A target of the pointer alone (a scroll bar): Tab and the arrow keys pass it by.
  bool pointerOnly = false;
  Kind kind = Kind::button;
  std::string name{};
  bool checked = false;
};

// What a frame drew where, in logical pixels: when a frame carries one, text() adds the line box of
// every text it draws and rect(), round(), dot() and ring() the box of every shape, so that a test can
// check that nothing is drawn across anything else.
struct Drawing {
  struct Box {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::string text;  // what a text box shows; empty for a shape
  };
  std::vector<Box> texts, shapes;
};

// A place whose text was shortened to fit, and the whole text: the frame shows it in a tooltip while
// the pointer is over the place or, for a target, while the keyboard focus is on it.
struct Tip {
  Rect r;
  std::string text;
};

// Everything one Draw needs: the Cairo context of the surface, the scale, the faces, the accent, the
// logical pointer and the targets and hover flag that the frame's buttons register; the shortened
// texts it collects for the tooltip and the recording of what it drew, when given.
struct Frame {
  cairo_t* cr = nullptr;
  double k = 1;
  Fonts* fonts = nullptr;
  Color accent = defaultAccent;
  int px = -1, py = -1;  // the logical pointer point
  std::vector<Hit>* hits = nullptr;
  bool* hover = nullptr;
  std::vector<Tip>* tips = nullptr;
  Drawing* drawing = nullptr;
  // The buttons drawn disabled, which register no target: what assistive technology lists besides the
  // targets (their fn is empty and never called).
  std::vector<Hit>* inert = nullptr;
};

void rect(Frame& f, double x, double y, double w, double h, Color c);
// A rectangle with all four corners rounded to min(r, h/2, w/2): two bands, then four circles.
void round(Frame& f, double x, double y, double w, double h, double r, Color c);
// A filled circle of radius 5 centred on (x, y).
void dot(Frame& f, double x, double y, Color c);
// A full-width panel with a caption: round(36, y, 828, h, 10, panel), then the label at (56, y + 16).
void card(Frame& f, double y, double h, const std::string& label);
// A band `width` wide around the outside of the rounded rectangle (x, y, w, h, r): the focus ring.
void ring(Frame& f, double x, double y, double w, double h, double r, double width, Color c);
// A straight segment with flat ends, in single-precision device coordinates.
void segment(Frame& f, double x0, double y0, double x1, double y1, double width, Color c);

// Draws one line of text with the top of its line box at (x, y).
void text(Frame& f, std::string_view s, double x, double y, double size, int kind, Color c);
// The shaped advance width in logical pixels (of the longest line when s holds line breaks).
double width(Frame& f, std::string_view s, double size, int kind);
// Breaks s into lines no wider than w where possible; never empty, never splits a word.
std::vector<std::string> wrap(Frame& f, std::string_view s, double size, int kind, double w);
// s, or s shortened in the middle around " … " until it fits w (strings of 9 code points or fewer stay).
std::string fit(Frame& f, std::string_view s, double size, int kind, double w);

}  // namespace kiln::ui
