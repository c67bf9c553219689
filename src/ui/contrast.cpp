#include "ui/contrast.h"

#include <algorithm>
#include <cmath>

namespace kiln::ui {

namespace {

// One sRGB channel made linear, as WCAG writes it.
double linear(uint8_t v) {
  double c = v / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double leastContrast(Color c, std::initializer_list<Color> against) {
  double least = 21;
  for (Color a : against) least = std::min(least, contrast(c, a));
  return least;
}

}  // namespace

double luminance(Color c) {
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(Color a, Color b) {
  double la = luminance(a), lb = luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

AccentLook accentLook(Color accent) {
  Color face = accent;
  face.a = 255;
  Color hover = lighten(face, 24);
  if (hover == face) hover = lighten(face, -24);
  double onWhite = std::min(contrast(white, face), contrast(white, hover));
  double onDark = std::min(contrast(nearBlack, face), contrast(nearBlack, hover));
  if (std::max(onWhite, onDark) >= textContrast) return {face, hover, onWhite >= onDark ? white : nearBlack};
  // Darkening only raises a white label's contrast, lightening a dark one's; nearBlack is dark enough
  // that one of the two reaches textContrast on any face.
  if (contrast(white, face) >= contrast(nearBlack, face)) return {face, lighten(face, -24), white};
  return {face, lighten(face, 24), nearBlack};
}

Color withContrast(Color c, std::initializer_list<Color> against, double ratio) {
  for (int d = 0; d <= 255; d++) {
    Color up = lighten(c, d), down = lighten(c, -d);
    double u = leastContrast(up, against), w = leastContrast(down, against);
    if (u >= ratio || w >= ratio) return u >= w ? up : down;
  }
  Color black{0, 0, 0, 255};
  return leastContrast(white, against) >= leastContrast(black, against) ? white : black;
}

}  // namespace kiln::ui
