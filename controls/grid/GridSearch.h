#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/RegionalSettings.h"
#include "controls/grid/GridFind.h"
#include "controls/grid/GridRows.h"

namespace vantrel::grid {

// The searches of a grid view, plain C++ over its rows: the find panel's text looked for in the
// visible columns as shown (the matches, the next and previous one going round, "n of N
// matches"), the incremental search of the focused column, and the reading of the rows' texts
// that makes searching fast, a slice between events at a time. Positions are data positions
// of GridRows; the view moves its current row where this says and repaints.
class GridSearch {
  public:
    // Puts a call off until the events waiting have been handled. The view posts it to its
    // event loop (dropped when the view is gone); a test may run it when it likes.
    using Later = std::function<void(std::function<void()>)>;

    explicit GridSearch(const GridRows& rows) : rows_(&rows) {}

    // Without `later`, matches are counted when they are asked for and prepare() reads all the
    // rows at once.
    void setLater(Later later) { later_ = std::move(later); }
    // Told when the matches have been counted after a search changed.
    void setCounted(std::function<void()> counted) { counted_ = std::move(counted); }

    // ---- the find panel ----
    const QString& text() const { return text_; }
    void setText(const QString& text) { text_ = text; }
    const GridFinder& finder() const { return finder_; }
    // Searches the text in the columns again (after a new text, or changed rows or columns).
    // With moveToFirst, returns the data position of the first match to go to, else -1 (also
    // when there is none). A text typed on from the last one over the same rows and columns
    // looks only among the rows the last one matched, from its first match on.
    int rebuild(std::vector<int> columns, bool moveToFirst);
    // Counts the matches later (once the first one is painted), unless the search changes first.
    void countLater();
    // The rows changed (new data, sort, filter, grouping): the next search starts afresh and the
    // incremental search ends.
    void rowsChanged();
    // The data position of the next or previous match from the current display row, going
    // round at the ends; -1 for none. From a group row the next match may be its first row.
    int next(int currentDisplay) const;
    int previous(int currentDisplay) const;
    // The first of the searched columns, in their order, that matches at a data position.
    int matchColumn(int position) const;
    // The number of matching rows (counted once per search) and the current display row's
    // number among them (0 when it is not one).
    int matchCount() const;
    int matchNumber(int currentDisplay) const;
    bool counted() const { return count_ >= 0; }
    // "n of N matches", "N matches" off the matches, "No matches", "Searching..." until
    // counted; empty while there is no search.
    QString statusText(int currentDisplay, const RegionalSettings& regional) const;

    // ---- the rows' texts, read for searching ----
    // Reads them a slice of some 50 000 values at a time, the rest put off between events; with
    // wait (or without `later`), all at once.
    void prepare(bool wait = false);

    // ---- incremental search ----
    const QString& incrementalText() const { return incText_; }
    const GridFinder& incrementalFinder() const { return incFinder_; }
    // Looks for a value of the column starting with the text, from a data position on and
    // round past the end. Found: the text is kept and the position returned. Not found: -1, and
    // the text stays as it was.
    int incrementalSearch(const QString& text, int column, int from);
    void clearIncremental();
    // The next (down) or previous value starting with the text from a data position, going
    // round; -1 for none.
    int incrementalNext(int position, bool down) const;

  private:
    void recount() const;

    const GridRows* rows_;
    Later later_;
    std::function<void()> counted_;
    QString text_;
    GridFinder finder_;
    mutable int count_ = -1;  // -1: not counted yet
    mutable std::vector<uint64_t> bits_;
    int generation_ = 0;
    bool preparing_ = false;
    mutable std::vector<uint64_t> among_;  // rows a shorter text matched, to count within
    int first_ = -1;                       // the search's first match from the top
    bool rowsChanged_ = true;
    QString incText_;
    GridFinder incFinder_;
};

}  // namespace vantrel::grid
