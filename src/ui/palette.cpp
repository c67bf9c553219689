/*
 * Defines the interface's fixed colours and makes others from a hex number or by shifting a
 * colour's channels, with alpha 255 in every result.
 */
#include "ui/canvas.h"

namespace kiln::ui {

namespace {

constexpr Color fromHex(uint32_t v) {
  return {uint8_t(v >> 16 & 255), uint8_t(v >> 8 & 255), uint8_t(v & 255), 255};
}

// Takes an int because a shifted channel can leave the byte range: 240 + 24 = 264 becomes 255.
uint8_t clampChannel(int v) {
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

const Color bg = fromHex(0x10131a), panel = fromHex(0x1a1f2b), edge = fromHex(0x2a3142),
            ink = fromHex(0xe8eaf0), dim = fromHex(0x9aa3b5), good = fromHex(0x4cc38a),
            warn = fromHex(0xe5b450), bad = fromHex(0xff6b6b);

Color rgb(uint32_t v) {
  return fromHex(v);
}

Color lighten(Color c, int d) {
  return {clampChannel(c.r + d), clampChannel(c.g + d), clampChannel(c.b + d), 255};
}

}  // namespace kiln::ui
