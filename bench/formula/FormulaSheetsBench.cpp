// Times the formulas of workbooks made by make_formula_sheets.py: for each file, the whole load
// (reading and computing), then a computation of every formula again (the median of RUNS), the
// work it did against the engine's budget, and a digest of the results that the HyperFormula
// peer prints too.
//
// usage: formula_sheets_bench [-n RUNS] FILE.xlsx...
// Prints one line per file: name, formulas, load s, compute s (wall clock), compute s (CPU time,
// the steadier figure on a busy machine), work units, budget %, digest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "serial/workbook/Workbook.h"
#include "serial/workbook/formula/Context.h"

using vantrel::workbook::Value;
using vantrel::workbook::Workbook;

namespace {

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The results of the formula cells: the sum of the numbers, and the counts of TRUE, texts and
// errors.
std::string digest(const Workbook& book) {
    double sum = 0;
    long long truths = 0, texts = 0, errors = 0;
    for (int s = 0; s < book.sheetCount(); ++s) {
        const auto& sheet = book.sheet(s);
        for (std::size_t p = 0; p < sheet.rows.size(); ++p) {
            int row = static_cast<int>(sheet.rows[p].index);
            for (std::size_t k = sheet.rowBegin(p); k < sheet.rowEnd(p); ++k) {
                if (!sheet.cells[k].isFormula()) continue;
                Value v = book.cellValue(s, row, sheet.cells[k].column);
                switch (v.type) {
                    case Value::Type::Number:
                        sum += v.number;
                        break;
                    case Value::Type::Boolean:
                        truths += v.boolean;
                        break;
                    case Value::Type::Text:
                        ++texts;
                        break;
                    case Value::Type::Error:
                        ++errors;
                        break;
                    case Value::Type::None:
                        break;
                }
            }
        }
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "sum=%.10g true=%lld text=%lld errors=%lld", sum, truths, texts,
                  errors);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    int i = 1;
    if (argc > 2 && std::strcmp(argv[1], "-n") == 0) {
        runs = std::max(1, std::atoi(argv[2]));
        i = 3;
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: formula_sheets_bench [-n RUNS] FILE.xlsx...\n");
        return 2;
    }
    for (; i < argc; ++i) {
        std::string path = argv[i];
        std::string name = path.substr(path.find_last_of('/') + 1);
        try {
            auto t0 = std::chrono::steady_clock::now();
            Workbook book = Workbook::load(path);
            auto t1 = std::chrono::steady_clock::now();
            std::vector<double> times, cpu;
            for (int r = 0; r < runs; ++r) {
                auto a = std::chrono::steady_clock::now();
                std::clock_t c = std::clock();
                book.recalculate();
                cpu.push_back(static_cast<double>(std::clock() - c) / CLOCKS_PER_SEC);
                times.push_back(seconds(a, std::chrono::steady_clock::now()));
            }
            std::sort(times.begin(), times.end());
            std::sort(cpu.begin(), cpu.end());
            double budget = static_cast<double>(vantrel::workbook::formula::Context::kWorkBudget);
            std::printf("%s\t%zu\t%.3f\t%.3f\t%.3f\t%llu\t%.2f%%\t%s\n", name.c_str(),
                        book.formulaCount(), seconds(t0, t1), times[times.size() / 2],
                        cpu[cpu.size() / 2], static_cast<unsigned long long>(book.formulaWork()),
                        100.0 * static_cast<double>(book.formulaWork()) / budget,
                        digest(book).c_str());
        } catch (const std::exception& e) {
            std::printf("%s\tfailed: %s\n", name.c_str(), e.what());
        }
        std::fflush(stdout);
    }
    return 0;
}
