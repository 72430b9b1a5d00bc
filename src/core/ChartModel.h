#pragma once

// What a chart shows, as plain data. The analyses work their charts out of their tables
// without Qt; the charts window draws whatever it is handed.

#include <string>
#include <vector>

namespace veltrane {

// One piece of a donut: its label, how many items it stands for and their share of all
// items counted, in percent.
struct ChartSlice {
    std::string label;
    int count = 0;
    double percent = 0;
    bool operator==(const ChartSlice&) const = default;
};

// One named row of bars, a value per category of its chart.
struct ChartBarSet {
    std::string name;
    std::vector<double> values;
    // Measured against a second value axis on the right (a scale of its own, such as
    // PageRank beside link counts).
    bool ownAxis = false;
    bool operator==(const ChartBarSet&) const = default;
};

struct Chart {
    enum class Kind { Donut, Bars };

    std::string id;    // stays the same across updates; names the chart's page in the window
    std::string title; // shown on the page's tab and above the chart
    Kind kind = Kind::Bars;
    std::vector<ChartSlice> slices;      // Donut
    std::vector<std::string> categories; // Bars: one group of bars each
    std::vector<ChartBarSet> sets;       // Bars
    // Bars: the sets are piled on one another rather than put side by side; used where
    // each category has a value in one set only.
    bool stacked = false;
    std::string axisTitle;    // Bars: the left value axis
    // Bars, side by side: the left value axis is logarithmic, for counts that run from
    // ones to millions; a 0 shows no bar (its bar stands at the axis's floor).
    bool logAxis = false;
    std::string ownAxisTitle; // Bars: the right value axis, when a set has one
    // Bars, one set side by side: the bars lie along a value axis at the bottom, the first
    // category at the top, for long names (domains) that a bottom axis could not hold.
    bool horizontal = false;

    bool operator==(const Chart&) const = default;
};

} // namespace veltrane
