// Colours that read: WCAG relative luminance and contrast ratios, the label colour and hover face of an
// accent button, and colours pushed until they stand out from what surrounds them.
#pragma once

#include <initializer_list>

#include "ui/canvas.h"

namespace kiln::ui {

// The contrast WCAG asks of text (4.5:1) and of the parts of a control that show its state (3:1).
inline constexpr double textContrast = 4.5;
inline constexpr double partContrast = 3.0;

// WCAG relative luminance of an opaque colour (alpha ignored): 0 for black, 1 for white.
double luminance(Color c);
// WCAG contrast ratio (L1 + 0.05) / (L2 + 0.05) of the lighter over the darker: 1 to 21, either order.
double contrast(Color a, Color b);

// How an enabled accent button looks: its face, its face under the pointer, and its label colour.
struct AccentLook {
  Color face, hover, label;
};
// The label is white or nearBlack, whichever reads better on both faces; the hover face is the accent
// lightened by 24 (darkened by 24 when lightening changes nothing, as on white). When neither label
// reaches textContrast on both faces, the label is the one that reads better on the face, and the hover
// face moves away from it instead (darkened under a white label). Either way the label has at least
// textContrast against the face and the hover face, for every opaque accent.
AccentLook accentLook(Color accent);

// c, or the colour nearest to it by lighten(c, d) (|d| from 0 up) whose contrast against each colour
// of `against` reaches `ratio`; when no d does, white or black, whichever contrasts more.
Color withContrast(Color c, std::initializer_list<Color> against, double ratio);

}  // namespace kiln::ui
