// The spreadsheet view on Corvane workbooks: the load into the view and one painted
// scrolling frame (the mean of frames painted at positions spread over the whole sheet), with
// the process's peak resident memory.
//
//   view_bench [--frames N] [--rounds N] FILE.xlsx...
//     --frames  frames per round (default 200)
//     --rounds  loads and frame rounds per file (default 3); the figures are the medians
//     --grab    also saves the first file's first frame, as loaded, to this PNG file
//
// bench/workbook/view.sh builds nothing: it runs this program of two build folders in turn
// (a version to compare and the current one) so that both are measured in one run.

#include <sys/resource.h>

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/RegionalSettings.h"
#include "controls/spreadsheet/SheetTableView.h"
#include "controls/spreadsheet/SpreadsheetView.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int frames = 200, rounds = 3;
    std::vector<std::string> files;
    std::string grab;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--grab" && i + 1 < argc)
            grab = argv[++i];
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            files.push_back(arg);
    }
    if (files.empty()) {
        std::fputs("usage: view_bench [--frames N] [--rounds N] FILE.xlsx...\n", stderr);
        return 2;
    }
    vantrel::RegionalSettings rs;
    rs.decimalSeparator = ",";
    rs.thousandSeparator = ".";
    rs.shortDateFormat = "dd.MM.yyyy";
    for (const std::string& file : files) {
        std::vector<double> loads, frameTimes;
        for (int round = 0; round < rounds; ++round) {
            vantrel::spreadsheet::SpreadsheetView view;
            view.setRegionalSettings(rs);
            view.resize(1200, 800);
            view.show();
            QCoreApplication::processEvents();
            Clock::time_point t = Clock::now();
            view.load(file);
            QCoreApplication::processEvents();
            loads.push_back(secondsSince(t));
            QTableView& table = *view.table();
            if (!grab.empty()) {
                view.grab().save(QString::fromStdString(grab));
                grab.clear();
            }
            table.viewport()->grab();  // the first frame lays out the headers
            t = Clock::now();
            for (int f = 0; f < frames; ++f) {
                table.verticalScrollBar()->setValue(
                    static_cast<int>((static_cast<long long>(f) * 7919 % frames) *
                                     table.verticalScrollBar()->maximum() / frames));
                table.viewport()->grab();
            }
            frameTimes.push_back(secondsSince(t) * 1000 / frames);
        }
        std::printf(
            "%s: load into the view %.3f s, one painted frame %.3f ms (medians of %d; "
            "%d frames a round), peak %.0f MiB\n",
            file.c_str(), median(loads), median(frameTimes), rounds, frames, peakMiB());
        std::fflush(stdout);
    }
    return 0;
}
