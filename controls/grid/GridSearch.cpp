/*
 * Carries out a grid view's searches over GridRows data positions: the find panel's matches with
 * counting and stepping round, one column's incremental prefix search, and the reading of row
 * texts in slices. rebuild swaps in a new finder and clears the count, the match bits and the
 * first match. It also bumps a generation so that a count put off through later_ for an older
 * search is dropped. Counting fills bits_ with one bit per data position, which matchNumber ranks.
 * rowsChanged must be called whenever the rows change, or the next rebuild would narrow over stale
 * bits.
 */
#include "controls/grid/GridSearch.h"

#include <algorithm>

namespace vantrel::grid {

int GridSearch::rebuild(std::vector<int> columns, bool moveToFirst) {
    GridFinder next =
        text_.isEmpty() ? GridFinder()
                        : GridFinder(*rows_, std::move(columns), text_, GridFinder::Mode::Contains);
    // A text typed on from the last one over the same rows matches only rows that matched it:
    // its first match is at or after the last one's, and only those rows need counting.
    const bool narrower = !next.empty() && !finder_.empty() && !rowsChanged_ &&
                          next.columns() == finder_.columns() &&
                          next.text().folded().startsWith(finder_.text().folded());
    std::vector<uint64_t> among;
    int from = 0;
    // Counts within the last search's matches if they were counted, else within the set that
    // search was itself narrowed to. It starts at the last first match, or at 0 when none was
    // sought (first_ is -1).
    if (narrower) {
        if (count_ >= 0)
            among = std::move(bits_);
        else if (!among_.empty())
            among = std::move(among_);
        from = std::max(0, first_);
    }
    finder_ = std::move(next);
    among_ = std::move(among);
    count_ = -1;
    bits_ = {};
    rowsChanged_ = false;
    first_ = -1;
    // Lets a count put off by countLater see that this search has replaced the one it was for.
    ++generation_;
    if (!moveToFirst || finder_.empty()) return -1;
    first_ = among_.empty() ? finder_.find(from, false, false) : finder_.findAmong(among_, from);
    if (first_ >= 0) return first_;
    first_ = rows_->rowCount();  // none: a longer text finds none either
    return -1;
}

void GridSearch::countLater() {
    if (finder_.empty() || !later_) return;
    later_([this, generation = generation_] {
        // Skipped when the search was rebuilt since, or when matchCount already counted it.
        if (generation != generation_ || count_ >= 0) return;
        recount();
        if (counted_) counted_();
    });
}

void GridSearch::rowsChanged() {
    clearIncremental();
    rowsChanged_ = true;
}

int GridSearch::next(int currentDisplay) const {
    const int n = rows_->rowCount();
    if (finder_.empty() || n == 0) return -1;
    const int p = rows_->positionAt(currentDisplay);
    const bool onGroup = currentDisplay >= 0 && rows_->displayItem(currentDisplay).group;
    // From a group row the search tries the group's first position itself; from a data row it
    // tries the next one, wrapping, so with n = 10 and p = 9 it starts at 0. No display row (p <
    // 0) starts at 0.
    return finder_.find(p < 0 ? 0 : onGroup ? p : (p + 1) % n, false, true);
}

int GridSearch::previous(int currentDisplay) const {
    const int n = rows_->rowCount();
    if (finder_.empty() || n == 0) return -1;
    const int p = rows_->positionAt(currentDisplay);
    // Position 0, or no display row, wraps back to the last position n - 1.
    return finder_.find(p <= 0 ? n - 1 : p - 1, true, true);
}

int GridSearch::matchColumn(int position) const {
    return finder_.firstMatch(rows_->rowAt(position));
}

void GridSearch::recount() const {
    // An empty among_ means every row is counted; the narrowing set is used once and then
    // released.
    bits_ = finder_.matches(count_, among_.empty() ? nullptr : &among_);
    among_ = {};
}

int GridSearch::matchCount() const {
    if (finder_.empty()) return 0;
    if (count_ < 0) recount();
    return count_;
}

int GridSearch::matchNumber(int currentDisplay) const {
    if (finder_.empty() || currentDisplay < 0 || rows_->displayItem(currentDisplay).group) return 0;
    matchCount();
    const int p = rows_->positionAt(currentDisplay);
    // Bit p sits in word p >> 6 at bit p & 63: for p = 70, word 1, bit 6.
    if (p < 0 || !(bits_[static_cast<std::size_t>(p) >> 6] >> (p & 63) & 1)) return 0;
    return rankOf(bits_, p);
}

QString GridSearch::statusText(int currentDisplay, const RegionalSettings& regional) const {
    if (finder_.empty()) return {};
    if (count_ < 0) return QStringLiteral("Searching...");
    const int n = matchNumber(currentDisplay);
    if (count_ == 0) return QStringLiteral("No matches");
    const QString total = QString::fromStdString(groupDigits(count_, regional));
    if (n == 0) return total + (count_ == 1 ? " match" : " matches");
    return QString::fromStdString(groupDigits(n, regional)) + " of " + total + " matches";
}

void GridSearch::prepare(bool wait) {
    if (wait || !later_) {
        // Large slices until prepareSearch reports every text column read.
        while (rows_->prepareSearch(1 << 20)) {
        }
        return;
    }
    if (preparing_) return;
    // A slice of some 50 000 values at a time, so that typing is never held up for long.
    preparing_ = rows_->prepareSearch(50000);
    // Posts another slice while columns remain; preparing_ keeps a second call from starting a
    // parallel chain.
    if (preparing_)
        later_([this] {
            preparing_ = false;
            prepare();
        });
}

int GridSearch::incrementalSearch(const QString& text, int column, int from) {
    GridFinder f(*rows_, {column}, text, GridFinder::Mode::Prefix);
    const int p = f.find(from, false, true);
    // The kept text and finder change only on a hit, so a keystroke that matches nothing leaves
    // the last ones in place.
    if (p < 0) return -1;
    incText_ = text;
    incFinder_ = std::move(f);
    return p;
}

void GridSearch::clearIncremental() {
    incText_.clear();
    incFinder_ = {};
}

int GridSearch::incrementalNext(int position, bool down) const {
    const int n = rows_->rowCount();
    if (incFinder_.empty() || n == 0) return -1;
    // Going down from n - 1 wraps to 0.
    return incFinder_.find(down ? (position + 1) % n : (position <= 0 ? n - 1 : position - 1),
                           !down, true);
}

}  // namespace vantrel::grid
