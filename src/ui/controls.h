// Controls whose state must be seen against what surrounds them: the tick box and the progress bar.
#pragma once

#include "ui/canvas.h"

namespace kiln::ui {

// A tick box of side `side` with its top left at (x, y), corners of radius side / 4.4. Ticked: an
// accent face with the tick in accentLook(f.accent).label. Unticked: an edge face inside a 2 px band of
// outline, which has 3:1 against panel, a card under the pointer and bg.
void checkbox(Frame& f, double x, double y, double side, bool ticked);

// The empty bar of a progress bar: panel inside a 1.5 px band of outline (3:1 against bg and panel),
// corners of radius h / 2.
void progressTrack(Frame& f, double x, double y, double w, double h);

// The colour of a progress bar's filled part: the accent, moved as little as needed to have 3:1
// against the track's panel (withContrast in ui/contrast.h), so that the bar's length shows.
Color progressFill(Color accent);

}  // namespace kiln::ui
