#pragma once

namespace vantrel::ui {

// The windows are laid out for the fonts of a Windows desktop (Segoe UI, Tahoma, MS Sans
// Serif). Where a family is not installed, the font matcher's default face is much wider and
// labels run into the boxes beside them; such families are mapped to an installed face with
// Arial's widths instead. Call once, after the application object exists.
void substituteMissingFonts();

}  // namespace vantrel::ui
