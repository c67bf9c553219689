// The accent colour a manifest gives.
#pragma once

#include "manifest/manifest.h"
#include "ui/canvas.h"

namespace kiln::app {

// The manifest's accent colour, or the default accent when it has none that reads as a colour.
ui::Color accentOf(const manifest::Manifest& mf);

}  // namespace kiln::app
