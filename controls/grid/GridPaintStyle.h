#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "common/GridStyleSheet.h"

// A style of the grid's style sheet as the painter uses it: each part the style leaves unset
// falls back to what the grid would use without a style sheet.
namespace vantrel::grid {

inline QColor toQColor(const Rgb& c) { return QColor(c.r, c.g, c.b); }

inline QColor backgroundOr(const GridStyle& s, const QColor& fallback) {
    return s.background ? toQColor(*s.background) : fallback;
}

inline QColor textColorOr(const GridStyle& s, const QColor& fallback) {
    return s.textColor ? toQColor(*s.textColor) : fallback;
}

// A style with a font family of its own has a font of its own: that family, at its pixel
// height when one is set, bold or not; without a family, fallback.
inline QFont fontOr(const GridStyle& s, const QFont& fallback) {
    if (s.fontFamily.empty()) return fallback;
    QFont font(QString::fromStdString(s.fontFamily));
    if (s.fontPixelHeight > 0) font.setPixelSize(s.fontPixelHeight);
    font.setBold(s.bold);
    return font;
}

}  // namespace vantrel::grid
