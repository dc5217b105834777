#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "serial/workbook/StringPool.h"
#include "serial/workbook/WorkbookReader.h"
#include "serial/workbook/XString.h"
#include "serial/workbook/formula/Engine.h"

namespace vantrel::workbook {

// Formulas a workbook may hold: a few hundred bytes each when not shared, so that a small
// file of many tiny formulas cannot take gigabytes.
inline constexpr std::uint64_t kMaxFormulas = std::uint64_t{4} << 20;
// The longest text a cell, a shared string or a formula may have, however many pieces the
// file writes it in (spreadsheet programs stop at 32767 characters).
inline constexpr std::size_t kMaxText = std::size_t{16} << 20;

// What the readers of one package's parts share while they fill a workbook: its texts and
// formulas, the number of shared strings, and the memory the workbook takes so far.
//
// The memory the load takes counts against the budget its LoadLimits give the file: cells,
// rows and shared strings 16 bytes or more each, texts their bytes and what keeps them,
// other content what it holds. A file that needs more is refused as damaged before it
// takes it.
class LoadState {
  public:
    static constexpr std::uint64_t kCellBytes = sizeof(std::uint64_t) * 2;
    static constexpr std::uint64_t kRowBytes = 32;       // a Row, with its vector's growth
    static constexpr std::uint64_t kTextBytes = 16;      // a text's length and reference
    static constexpr std::uint64_t kInternBytes = 32;    // a text's place in the intern table
    static constexpr std::uint64_t kFormulaBytes = 448;  // a formula the engine keeps

    LoadState(StringPool& strings, formula::Engine& engine, std::uint64_t fileSize,
              const LoadLimits& limits = {})
        : strings(strings), engine(engine), limits_(limits) {
        const std::uint64_t perByte = limits.budgetPerFileByte;
        budget_ = limits.baseBudget >= limits.maxBudget ? limits.maxBudget
                  : perByte != 0 && fileSize >= (limits.maxBudget - limits.baseBudget) / perByte
                      ? limits.maxBudget
                      : limits.baseBudget + fileSize * perByte;
    }

    StringPool& strings;
    formula::Engine& engine;
    std::uint32_t sharedCount = 0;
    std::uint64_t formulaTotal = 0;
    // The part being read, named in the messages.
    const std::string* part = nullptr;

    std::uint64_t budget() const { return budget_; }
    std::uint64_t used() const { return used_; }

    // One more cell (row, shared string).
    void countCell() { charge(kCellBytes, true); }
    void countRow() { charge(kRowBytes, true); }
    // Memory taken by anything else; release() gives back what was only held for a while.
    void charge(std::uint64_t bytes, bool cell = false) {
        used_ += bytes;
        if (cell) cellBytes_ += bytes;
        if (used_ > budget_) [[unlikely]]
            overBudget();
    }
    void release(std::uint64_t bytes) { used_ -= bytes; }

    // Adds a text as the file holds it, its escapes decoded and invalid UTF-8 replaced; with
    // intern, an equal text added through intern before is reused.
    std::uint32_t addText(std::string_view raw, bool intern) {
        std::string_view text = XString::clean(raw, scratch_);
        if (!intern) {
            charge(kTextBytes + text.size());
            return strings.add(text);
        }
        std::uint32_t before = strings.size();
        std::uint32_t id = strings.intern(text);
        if (id >= before) charge(kTextBytes + kInternBytes + text.size());
        return id;
    }

  private:
    [[noreturn, gnu::cold]] void overBudget() const;

    LoadLimits limits_;
    std::uint64_t budget_;
    std::uint64_t used_ = 0;
    std::uint64_t cellBytes_ = 0;
    std::string scratch_;
};

}  // namespace vantrel::workbook
