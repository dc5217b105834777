// The collation of the grid's sort at a million rows: ICU's (grid::Collation, as the grid uses
// it) against the operating system's own (on Windows LCMapStringEx(LCMAP_SORTKEY) and
// CompareStringEx of "ro-RO"), and how far their orders agree.
//
// Makes N register texts (default 1 000 000; first argument): article names with Romanian
// letters, some written with the cedilla forms ş ţ, in mixed case, with sizes and makers,
// document numbers ("F-000123") and serial numbers ("SN0004217"), some repeated; the same texts
// on every run and platform. Then N texts of a serial-number column (ASCII only, where the grid
// makes its keys from the collation's table). For each collation it prints the median of R runs
// (default 3; second argument) of: making every text's sort key, sorting the texts by the keys
// (as the grid does: the keys' first 16 bytes after their shared prefix as two numbers, the rest
// of the key where those agree) and sorting them with the comparison, in wall-clock and
// processor seconds, and the ratio of the system's to ICU's.
//
// Agreement: a table of Romanian texts whose order is subtle, sorted by each collation, printed
// side by side where the orders differ, with the count of pairs the collations order
// differently; over the N texts, the adjacent pairs of ICU's order that the system's collation
// orders the other way or takes as equal. Each collation's keys are checked against its own
// comparison too.
//
//   collation_bench [rows] [runs]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "bench/collation/SystemCollation.h"
#include "controls/grid/Collation.h"

using namespace vantrel;

namespace {

// The locale as the grid receives it from Qt (QLocale::name() of the workstation's collation),
// and as Windows names it.
constexpr const char* kIcuLocale = "ro_RO";
constexpr const char* kSystemLocale = "ro-RO";

// ---- The texts ----

// A generator of its own: the same sequence with every compiler and library.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint32_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }
    template <typename T>
    const T& pick(const std::vector<T>& v) {
        return v[below(static_cast<uint32_t>(v.size()))];
    }

  private:
    uint64_t state_;
};

std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x7f >> n);
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        out.push_back(cp);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// Upper and lower case of the letters the texts are made of.
constexpr std::pair<char32_t, char32_t> kCase[] = {
    {U'ă', U'Ă'}, {U'â', U'Â'}, {U'î', U'Î'}, {U'ș', U'Ș'}, {U'ț', U'Ț'}, {U'ş', U'Ş'},
    {U'ţ', U'Ţ'}, {U'ö', U'Ö'}, {U'ü', U'Ü'}, {U'é', U'É'}, {U'ñ', U'Ñ'}};

char32_t upper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    for (auto [l, u] : kCase)
        if (c == l) return u;
    return c;
}

char32_t lower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    for (auto [l, u] : kCase)
        if (c == u) return l;
    return c;
}

enum class Case { AsIs, Upper, Lower };

// The text in the case asked, with ș ț written as ş ţ (the cedilla forms of older keyboards)
// where cedilla is set.
std::string reshape(std::string_view text, Case c, bool cedilla) {
    std::string out;
    for (char32_t cp : decode(text)) {
        if (cedilla) {
            if (cp == U'ș') cp = U'ş';
            if (cp == U'Ș') cp = U'Ş';
            if (cp == U'ț') cp = U'ţ';
            if (cp == U'Ț') cp = U'Ţ';
        }
        encode(c == Case::Upper ? upper(cp) : c == Case::Lower ? lower(cp) : cp, out);
    }
    return out;
}

std::string number(const char* prefix, uint32_t n, int digits) {
    std::string s = std::to_string(n);
    if (static_cast<int>(s.size()) < digits) s.insert(0, digits - s.size(), '0');
    return prefix + s;
}

std::string documentNumber(Random& random) {
    static const std::vector<const char*> prefixes = {"F-",    "NIR-",  "AV-", "BC-",
                                                      "FACT ", "Aviz ", "PV-", "DVI-"};
    std::string s = number(random.pick(prefixes), random.below(200000), 6);
    if (random.below(4) == 0) s += "/202" + std::to_string(random.below(6));
    return s;
}

std::string serialNumber(Random& random) {
    static const std::vector<const char*> prefixes = {"SN", "SN", "SN", "S/N ", "sn", "RO"};
    return number(random.pick(prefixes), random.below(5000000), 7);
}

std::string articleName(Random& random) {
    static const std::vector<std::string> nouns = {
        "șurub",       "țeavă",       "cablu",       "întrerupător", "priză",    "bec",
        "lampă",       "ștecher",     "diblu",       "piuliță",      "șaibă",    "bormașină",
        "fierăstrău",  "cheie",       "clește",      "șină",         "țiglă",    "cărămidă",
        "vopsea",      "lac",         "adeziv",      "silicon",      "ușă",      "fereastră",
        "mâner",       "balama",      "încuietoare", "lacăt",        "ștuț",     "robinet",
        "racord",      "garnitură",   "bandă",       "foarfecă",     "șmirghel", "ciocan",
        "șurubelniță", "pânză",       "sârmă",       "plasă",        "grătar",   "mătură",
        "găleată",     "stâlp",       "îmbinare",    "aspirator",    "baterie",  "acumulator",
        "încărcător",  "prelungitor", "scară",       "scoabă",       "sită",     "teu",
        "țintă",       "ştift",       "tablă",       "coș",          "cutie",    "senzor"};
    static const std::vector<std::string> adjectives = {
        "autoforant", "pătrată",     "rotundă",        "zincat",    "inoxidabil",  "galvanizată",
        "albă",       "neagră",      "roșie",          "verde",     "gri",         "transparent",
        "flexibil",   "dublă",       "simplă",         "încastrat", "aparent",     "electric",
        "ușoară",     "mică",        "mare",           "lungă",     "îngustă",     "industrială",
        "metalică",   "din plastic", "cu împământare", "ştanţată",  "de exterior", "pentru baie"};
    static const std::vector<std::string> sizes = {
        "4,2x13", "40x40x2", "M8",  "M10x60", "2,5 mmp", "3/4\"", "DN20",    "100 m",  "230V",
        "1,5 kg", "5 l",     "16A", "Ø 110",  "1/2\"",   "3x1,5", "600x600", "12-24V", "nr. 3"};
    static const std::vector<std::string> makers = {
        "Bosch",       "Makita", "Schneider", "Legrand",      "Ariston",    "Hörmann",
        "Würth",       "Señor",  "Öko-Line",  "Electroplast", "Romstal",    "Săvinești",
        "Târgu Mureș", "Brașov", "Șelimbăr",  "Țicleni",      "Înfrățirea", "Dâmbovița",
        "Ștefănești",  "Stefan", "Coop",      "co-op",        "O'Neill",    "Élan"};
    std::string s = random.pick(nouns);
    if (random.below(4) != 0) s += " " + random.pick(adjectives);
    if (random.below(3) != 0) s += " " + random.pick(sizes);
    if (random.below(3) == 0) s += " " + random.pick(makers);
    const uint32_t c = random.below(20);
    const Case shape = c < 2 ? Case::Upper : c < 4 ? Case::Lower : Case::AsIs;
    // Capitalised, as most are typed.
    if (shape == Case::AsIs) {
        std::vector<char32_t> cps = decode(s);
        s.clear();
        for (std::size_t i = 0; i < cps.size(); ++i) encode(i == 0 ? upper(cps[i]) : cps[i], s);
    }
    return reshape(s, shape, random.below(5) == 0);
}

// Register texts: article names, document and serial numbers, about one in twelve a repeat of
// an earlier text and one in a thousand empty.
std::vector<std::string> registerTexts(std::size_t n) {
    Random random(20241214);
    std::vector<std::string> texts;
    texts.reserve(n);
    while (texts.size() < n) {
        const uint32_t kind = random.below(1000);
        if (kind < 1)
            texts.emplace_back();
        else if (kind < 80 && !texts.empty())
            texts.push_back(texts[random.below(static_cast<uint32_t>(texts.size()))]);
        else if (kind < 230)
            texts.push_back(documentNumber(random));
        else if (kind < 380)
            texts.push_back(serialNumber(random));
        else
            texts.push_back(articleName(random));
    }
    return texts;
}

// A serial-number column: ASCII only, some repeated.
std::vector<std::string> serialTexts(std::size_t n) {
    Random random(7);
    std::vector<std::string> texts;
    texts.reserve(n);
    while (texts.size() < n) {
        const uint32_t kind = random.below(100);
        if (kind < 5 && !texts.empty())
            texts.push_back(texts[random.below(static_cast<uint32_t>(texts.size()))]);
        else if (kind < 25)
            texts.push_back(documentNumber(random));
        else
            texts.push_back(serialNumber(random));
    }
    return texts;
}

// Romanian texts whose order is subtle: the letters with diacritics and their cedilla forms,
// case, digits against letters, hyphens, spaces and apostrophes, letters of other languages.
const std::vector<std::string> kSubtle = {
    "",          " ",           "0",        "1",      "10",       "2",       "a",        "A",
    "ă",         "Ă",           "â",        "Â",      "b",        "casa",    "casă",     "cașă",
    "mare",      "mări",        "maine",    "mâine",  "mîine",    "inalt",   "înalt",    "Înalt",
    "imperiu",   "împărat",     "sac",      "șa",     "Șa",       "Stefan",  "stefan",   "Ștefan",
    "ștefan",    "Ştefan",      "ştefan",   "Szabo",  "Scoala",   "scoala",  "Școala",   "Şcoala",
    "tata",      "Tudor",       "țară",     "Țară",   "ţară",     "tz",      "coop",     "co-op",
    "co op",     "cooperativa", "O'Neill",  "ONeill", "F-000123", "F000123", "F 000123", "F-000124",
    "SN0004217", "sn0004217",   "SN004217", "Zürich", "Zurich",   "Zz",      "Señor",    "Senor",
    "Émile",     "Emile",       "Łódź",     "Lodz",   "Straße",   "Strasse"};

// ---- Timing ----

struct Timing {
    double wall = 0, cpu = 0;
};

// The median of runs of f, wall-clock and processor time each.
Timing median(int runs, const std::function<void()>& f) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        const auto w0 = std::chrono::steady_clock::now();
        const double c0 = bench::processCpuSeconds();
        f();
        cpu.push_back(bench::processCpuSeconds() - c0);
        wall.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

// ---- One collation, as the grid uses it ----

struct Ordering {
    std::string name;
    std::function<void(std::string_view, std::string&)> appendKey;
    std::function<int(std::string_view, std::string_view)> compare;  // empty: not measured
};

// Every text's key, one after another in one buffer.
struct Keys {
    std::string bytes;
    std::vector<uint32_t> offset;
    std::string_view operator[](std::size_t i) const {
        return std::string_view(bytes).substr(offset[i], offset[i + 1] - offset[i]);
    }
};

Keys makeKeys(const Ordering& o, const std::vector<std::string>& texts) {
    Keys k;
    k.offset.assign(texts.size() + 1, 0);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        o.appendKey(texts[i], k.bytes);
        k.offset[i + 1] = static_cast<uint32_t>(k.bytes.size());
    }
    return k;
}

uint64_t keyNumber(std::string_view v, std::size_t from) {
    v.remove_prefix(std::min(from, v.size()));
    uint64_t n = 0;
    for (std::size_t b = 0; b < 8; ++b)
        n = (n << 8) | (b < v.size() ? static_cast<unsigned char>(v[b]) : 0u);
    return n;
}

// The texts' order by their keys as the grid sorts them: 16 bytes of each key after the prefix
// all share as two numbers, the whole key where those agree, the text's bytes where the keys do.
std::vector<uint32_t> sortByKeys(const Keys& keys, const std::vector<std::string>& texts) {
    const std::size_t n = texts.size();
    std::size_t common = n ? keys[0].size() : 0;
    for (std::size_t i = 1; i < n && common > 0; ++i) {
        const std::string_view first = keys[0], k = keys[i];
        std::size_t j = 0;
        while (j < std::min(common, k.size()) && k[j] == first[j]) ++j;
        common = j;
    }
    struct Keyed {
        uint64_t high, low;
        uint32_t id;
    };
    std::vector<Keyed> keyed(n);
    for (std::size_t i = 0; i < n; ++i)
        keyed[i] = {keyNumber(keys[i], common), keyNumber(keys[i], common + 8),
                    static_cast<uint32_t>(i)};
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        if (int c = keys[a.id].compare(keys[b.id]); c != 0) return c < 0;
        return texts[a.id] < texts[b.id];
    });
    std::vector<uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = keyed[i].id;
    return order;
}

std::vector<uint32_t> sortByCompare(const Ordering& o, const std::vector<std::string>& texts) {
    std::vector<uint32_t> order(texts.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (int c = o.compare(texts[a], texts[b]); c != 0) return c < 0;
        return texts[a] < texts[b];
    });
    return order;
}

// Adjacent pairs of an order by the keys that the collation's own comparison orders the other
// way: the keys and the comparison should never disagree.
std::size_t keyCompareConflicts(const Ordering& o, const std::vector<std::string>& texts,
                                const std::vector<uint32_t>& order) {
    std::size_t conflicts = 0;
    for (std::size_t i = 1; i < order.size(); ++i)
        if (o.compare(texts[order[i - 1]], texts[order[i]]) > 0) ++conflicts;
    return conflicts;
}

struct Figures {
    Timing keys, sortByKeys, sortByCompare;
    bool compared = false;
    std::size_t conflicts = 0;
    double keyBytes = 0;          // a key's mean length
    std::vector<uint32_t> order;  // by the keys
};

Figures measure(const Ordering& o, const std::vector<std::string>& texts, int runs) {
    Figures f;
    Keys keys;
    f.keys = median(runs, [&] { keys = makeKeys(o, texts); });
    f.sortByKeys = median(runs, [&] { f.order = sortByKeys(keys, texts); });
    f.keyBytes = texts.empty() ? 0 : double(keys.bytes.size()) / double(texts.size());
    keys = {};
    if (o.compare) {
        f.compared = true;
        f.sortByCompare = median(runs, [&] { sortByCompare(o, texts); });
        f.conflicts = keyCompareConflicts(o, texts, f.order);
    }
    return f;
}

void printFigures(const char* title, std::size_t n, int runs,
                  const std::vector<Ordering>& orderings, const std::vector<Figures>& figures) {
    std::printf("\n%s: %zu texts, median of %d runs, seconds wall-clock (processor)\n", title, n,
                runs);
    std::printf("  %-34s %19s %19s %19s\n", "collation", "keys", "sort by keys", "sort by compare");
    auto cell = [](const Timing& t) {
        char b[32];
        std::snprintf(b, sizeof b, "%.3f (%.3f)", t.wall, t.cpu);
        return std::string(b);
    };
    for (std::size_t i = 0; i < orderings.size(); ++i) {
        const Figures& f = figures[i];
        std::printf("  %-34s %19s %19s %19s\n", orderings[i].name.c_str(), cell(f.keys).c_str(),
                    cell(f.sortByKeys).c_str(), f.compared ? cell(f.sortByCompare).c_str() : "-");
    }
    // The system's rows against the grid's: keys and their sort against the first row (the keys
    // the grid makes), the sort by comparison against ICU's comparison.
    std::size_t icuCompare = 0;
    while (icuCompare < figures.size() && !figures[icuCompare].compared) ++icuCompare;
    auto ratio = [](const Timing& a, const Timing& b) {
        char s[32];
        std::snprintf(s, sizeof s, "%.2f (%.2f)", b.wall > 0 ? a.wall / b.wall : 0.0,
                      b.cpu > 0 ? a.cpu / b.cpu : 0.0);
        return std::string(s);
    };
    for (std::size_t i = icuCompare + 1; i < orderings.size(); ++i)
        std::printf("  %-34s %19s %19s %19s\n", (orderings[i].name + " / ICU").c_str(),
                    ratio(figures[i].keys, figures[0].keys).c_str(),
                    ratio(figures[i].sortByKeys, figures[0].sortByKeys).c_str(),
                    ratio(figures[i].sortByCompare, figures[icuCompare].sortByCompare).c_str());
    for (std::size_t i = 0; i < orderings.size(); ++i) {
        std::printf("  %s: keys of %.1f bytes on average", orderings[i].name.c_str(),
                    figures[i].keyBytes);
        if (figures[i].compared)
            std::printf(", %zu adjacent pairs of the key order its comparison reverses",
                        figures[i].conflicts);
        std::printf("\n");
    }
}

// ---- Agreement ----

int sign(int c) { return (c > 0) - (c < 0); }

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Pads a UTF-8 text to a width in characters.
std::string padded(const std::string& s, std::size_t width) {
    const std::size_t chars = decode(s).size();
    return chars < width ? s + std::string(width - chars, ' ') : s;
}

void compareOnTable(const Ordering& icu, const Ordering& system) {
    const std::vector<std::string>& t = kSubtle;
    std::vector<uint32_t> a = sortByCompare(icu, t), b = sortByCompare(system, t);
    std::printf("\nThe table of %zu texts, %s against %s", t.size(), icu.name.c_str(),
                system.name.c_str());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < t.size(); ++i) differ += a[i] != b[i];
    std::printf(" (%zu of %zu places differ, marked *):\n", differ, t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool same = a[i] == b[i];
        std::printf("  %c %3zu  %s %s\n", same ? ' ' : '*', i + 1,
                    padded(quoted(t[a[i]]), 18).c_str(), quoted(t[b[i]]).c_str());
    }
    // Every pair: ordered the other way, or equal by one and not by the other.
    std::size_t reversed = 0, tied = 0, pairs = 0;
    std::vector<std::string> examples;
    for (std::size_t i = 0; i < t.size(); ++i)
        for (std::size_t j = i + 1; j < t.size(); ++j) {
            ++pairs;
            const int x = sign(icu.compare(t[i], t[j])), y = sign(system.compare(t[i], t[j]));
            if (x == y) continue;
            (x == -y ? reversed : tied)++;
            const char* rel[] = {"<", "=", ">"};
            examples.push_back(quoted(t[i]) + " " + rel[x + 1] + " " + quoted(t[j]) + " by ICU, " +
                               rel[y + 1] + " by the system");
        }
    std::printf("  %zu pairs: %zu ordered the other way, %zu equal by one and not the other\n",
                pairs, reversed, tied);
    for (const std::string& e : examples) std::printf("    %s\n", e.c_str());
}

// Pairs of distinct texts that one order puts the other way round from ICU's, over all pairs:
// the inversions of ICU's ranks (equal texts one rank) read in the other order, counted while
// merge-sorting them.
uint64_t inversions(std::vector<uint32_t> ranks) {
    std::vector<uint32_t> buffer(ranks.size());
    uint64_t count = 0;
    for (std::size_t width = 1; width < ranks.size(); width *= 2)
        for (std::size_t lo = 0; lo + width < ranks.size(); lo += 2 * width) {
            const std::size_t mid = lo + width, hi = std::min(ranks.size(), lo + 2 * width);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (ranks[j] < ranks[i]) {
                    count += mid - i;
                    buffer[k++] = ranks[j++];
                } else {
                    buffer[k++] = ranks[i++];
                }
            }
            while (i < mid) buffer[k++] = ranks[i++];
            while (j < hi) buffer[k++] = ranks[j++];
            std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(lo),
                      buffer.begin() + static_cast<std::ptrdiff_t>(hi),
                      ranks.begin() + static_cast<std::ptrdiff_t>(lo));
        }
    return count;
}

void compareAllPairs(const Ordering& system, const std::vector<std::string>& texts,
                     const std::vector<uint32_t>& icuOrder,
                     const std::vector<uint32_t>& systemOrder) {
    std::vector<uint32_t> rank(texts.size());
    uint32_t r = 0;
    for (std::size_t i = 0; i < icuOrder.size(); ++i) {
        if (i > 0 && texts[icuOrder[i]] != texts[icuOrder[i - 1]]) ++r;
        rank[icuOrder[i]] = r;
    }
    std::vector<uint32_t> read(systemOrder.size());
    std::size_t moved = 0;
    for (std::size_t i = 0; i < systemOrder.size(); ++i) {
        read[i] = rank[systemOrder[i]];
        moved += texts[systemOrder[i]] != texts[icuOrder[i]];
    }
    const double n = static_cast<double>(texts.size());
    const uint64_t count = inversions(read);
    std::printf(
        "  over all pairs of the %zu texts, %s's keys order %llu (%.3g%% of all pairs) the other "
        "way from ICU's; %zu rows (%.2f%%) hold another text than in ICU's order\n",
        texts.size(), system.name.c_str(), static_cast<unsigned long long>(count),
        n > 1 ? 100.0 * static_cast<double>(count) / (n * (n - 1) / 2) : 0.0, moved,
        n > 0 ? 100.0 * static_cast<double>(moved) / n : 0.0);
}

// Where two texts part: up to four characters of each from the first that differs.
std::string parting(const std::string& x, const std::string& y) {
    std::vector<char32_t> a = decode(x), b = decode(y);
    // Case and the cedilla forms aside, which differ only where the letters agree.
    auto fold = [](char32_t c) {
        c = lower(c);
        return c == U'ş' ? U'ș' : c == U'ţ' ? U'ț' : c;
    };
    for (char32_t& c : a) c = fold(c);
    for (char32_t& c : b) c = fold(c);
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    std::string out = "\"";
    for (std::size_t k = i; k < std::min(a.size(), i + 4); ++k) encode(a[k], out);
    out += "...\" against \"";
    for (std::size_t k = i; k < std::min(b.size(), i + 4); ++k) encode(b[k], out);
    return out + "...\"";
}

// Over ICU's order of the texts, the adjacent pairs the system orders the other way or takes as
// equal, and distinct texts ICU takes as equal that the system does not; the pairs ordered the
// other way by where they part, with one of each.
void compareOnTexts(const Ordering& icu, const Ordering& system,
                    const std::vector<std::string>& texts, const std::vector<uint32_t>& icuOrder) {
    std::size_t reversed = 0, merged = 0, split = 0, distinct = 0;
    struct Kind {
        std::string parting, example;
        std::size_t count = 0;
    };
    std::vector<Kind> kinds;
    for (std::size_t i = 1; i < icuOrder.size(); ++i) {
        const std::string &x = texts[icuOrder[i - 1]], &y = texts[icuOrder[i]];
        if (x == y) continue;
        ++distinct;
        const int a = sign(icu.compare(x, y)), b = sign(system.compare(x, y));
        if (a == b) continue;
        if (a < 0 && b > 0) {
            ++reversed;
            const std::string p = parting(x, y);
            auto k = std::find_if(kinds.begin(), kinds.end(),
                                  [&](const Kind& k) { return k.parting == p; });
            if (k == kinds.end())
                k = kinds.insert(kinds.end(), {p, quoted(x) + " before " + quoted(y)});
            ++k->count;
        } else if (b == 0) {
            ++merged;
        } else {
            ++split;
        }
    }
    std::printf(
        "\nOver ICU's order of %zu texts (%zu adjacent pairs of distinct texts), %s orders %zu "
        "the other way, takes %zu as equal, tells apart %zu ICU takes as equal\n",
        texts.size(), distinct, system.name.c_str(), reversed, merged, split);
    std::sort(kinds.begin(), kinds.end(),
              [](const Kind& a, const Kind& b) { return a.count > b.count; });
    if (!kinds.empty()) std::printf("  those ordered the other way, by where the texts part:\n");
    for (std::size_t i = 0; i < kinds.size() && i < 25; ++i)
        std::printf("  %7zu  %s, as %s\n", kinds[i].count, kinds[i].parting.c_str(),
                    kinds[i].example.c_str());
    if (kinds.size() > 25) std::printf("  and %zu more kinds\n", kinds.size() - 25);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    const grid::Collation collation(kIcuLocale);
    std::vector<Ordering> orderings = {
        {std::string("ICU ") + kIcuLocale,
         [&](std::string_view t, std::string& out) { collation.appendKey(t, out); },
         [&](std::string_view a, std::string_view b) { return collation.compare(a, b); }}};
    std::string why;
    std::vector<std::unique_ptr<bench::SystemCollation>> systems;
    for (bench::Punctuation p : {bench::Punctuation::Default, bench::Punctuation::AsSymbols})
        if (auto s = bench::openSystemCollation(kSystemLocale, p, why))
            systems.push_back(std::move(s));
    for (const auto& s : systems)
        orderings.push_back(
            {"Windows " + s->name(),
             [&s](std::string_view t, std::string& out) { s->appendKey(t, out); },
             [&s](std::string_view a, std::string_view b) { return s->compare(a, b); }});
    std::printf("System: %s\n", bench::systemDescription().c_str());
    if (systems.empty()) std::printf("No system collation: %s\n", why.c_str());

    // The register's texts.
    const std::vector<std::string> texts = registerTexts(n);
    std::vector<Figures> figures;
    for (const Ordering& o : orderings) figures.push_back(measure(o, texts, runs));
    printFigures("Register texts", n, runs, orderings, figures);

    // A serial-number column: ICU's keys from the table (as the grid makes them for ASCII
    // texts), ICU's own keys and the system's.
    {
        const std::vector<std::string> serials = serialTexts(n);
        std::vector<Ordering> serialOrderings;
        if (collation.ordersAsciiByTable())
            serialOrderings.push_back(
                {"ICU ASCII table keys",
                 [&](std::string_view t, std::string& out) { collation.appendAsciiKey(t, out); },
                 {}});
        else
            std::printf("\nICU's %s orders ASCII texts by no table\n", kIcuLocale);
        for (const Ordering& o : orderings) serialOrderings.push_back(o);
        std::vector<Figures> serialFigures;
        for (const Ordering& o : serialOrderings)
            serialFigures.push_back(measure(o, serials, runs));
        printFigures("Serial-number column", n, runs, serialOrderings, serialFigures);
    }

    for (std::size_t i = 1; i < orderings.size(); ++i) {
        compareOnTable(orderings[0], orderings[i]);
        compareOnTexts(orderings[0], orderings[i], texts, figures[0].order);
        compareAllPairs(orderings[i], texts, figures[0].order, figures[i].order);
    }
    if (orderings.size() == 1) {
        // ICU's order of the table alone, to set beside the system's.
        const std::vector<uint32_t> order = sortByCompare(orderings[0], kSubtle);
        std::printf("\nThe table of %zu texts by %s:\n", kSubtle.size(), orderings[0].name.c_str());
        for (std::size_t i = 0; i < order.size(); ++i)
            std::printf("  %3zu  %s\n", i + 1, quoted(kSubtle[order[i]]).c_str());
    }
    return 0;
}
