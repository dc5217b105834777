#pragma once

#include <QFont>

namespace vantrel::ui {

// The font a window's layout names: a family at a height in pixels (the layouts give pixel
// heights, which Qt's .ui files cannot hold), bold or not.
QFont pixelFont(const char* family, int pixels, bool bold = false);

// The windows are laid out for the fonts of a Windows desktop (Segoe UI, Tahoma, MS Sans
// Serif). Where a family is not installed, the font matcher's default face is much wider and
// labels run into the boxes beside them; such families are mapped to an installed face with
// Arial's widths instead. Call once, after the application object exists.
void substituteMissingFonts();

}  // namespace vantrel::ui
