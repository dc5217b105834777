#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "serial/workbook/StringPool.h"
#include "serial/workbook/XString.h"
#include "serial/workbook/formula/Engine.h"

namespace vantrel::workbook {

// Cells and rows a workbook may hold in all: 16 bytes each, so about 2 GiB of them.
inline constexpr std::uint64_t kMaxCells = std::uint64_t{128} << 20;
// Formulas a workbook may hold: a few hundred bytes each when not shared, so that a small
// file of many tiny formulas cannot take gigabytes.
inline constexpr std::uint64_t kMaxFormulas = std::uint64_t{4} << 20;

// What the readers of one package's parts share while they fill a workbook: its texts and
// formulas, the number of shared strings, and the totals the limits above apply to.
struct LoadState {
    LoadState(StringPool& strings, formula::Engine& engine) : strings(strings), engine(engine) {}

    StringPool& strings;
    formula::Engine& engine;
    std::uint32_t sharedCount = 0;
    std::uint64_t cellTotal = 0;
    std::uint64_t formulaTotal = 0;

    // Adds a text as the file holds it, its escapes decoded and invalid UTF-8 replaced; with
    // intern, an equal text added through intern before is reused.
    std::uint32_t addText(std::string_view raw, bool intern) {
        std::string_view text = XString::clean(raw, scratch_);
        return intern ? strings.intern(text) : strings.add(text);
    }

  private:
    std::string scratch_;
};

}  // namespace vantrel::workbook
