#pragma once

// The charts window (object name "ChartsWindow"): a page per chart of the window that owns
// it, drawn with Qt Charts, and "Save Picture..." for the chart on show. It is a window of
// its own but a child of its owner, so it stays usable beside an owner shown modally.

#include "core/ChartModel.h"

#include <QWidget>
#include <string>
#include <vector>

class QChart;
class QChartView;
class QPushButton;
class QTabWidget;

namespace veltrane {

class ChartsWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ChartsWindow(QWidget* owner);
    ~ChartsWindow() override;
    Q_DISABLE_COPY_MOVE(ChartsWindow)

    // Shows, raises and activates the window; the first time, it is placed beside owner.
    void OpenBeside(QWidget* owner);

    // Each chart on its page (pages are made in the order charts first come); a page whose
    // chart is not among them is hidden. Only charts that changed are drawn anew.
    void ShowCharts(const std::vector<Chart>& charts);

    // The chart on show on page id, or nullptr when there is no such page or it is hidden.
    const Chart* ShownChart(const std::string& id) const;
    // The drawing of page id, or nullptr.
    QChartView* ChartView(const std::string& id) const;
    // Makes page id the one on show; false when it is missing or hidden.
    bool ShowPage(const std::string& id);

    // "Save Picture...": asks for a file and saves the chart on show.
    void SavePicture();
    // The chart on show as an SVG drawing when path ends in ".svg" (any case), as a PNG
    // picture otherwise. false when the file could not be written.
    bool SavePictureTo(const std::string& path) const;

private:
    struct Page {
        Chart chart;
        QChartView* view = nullptr;
        bool shown = false;
        bool drawn = false;
    };
    Page* FindPage(const std::string& id);
    const Page* FindPage(const std::string& id) const;
    const Page* CurrentPage() const;

    QTabWidget* tabs_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    std::vector<Page> pages_;
    bool placed_ = false;
};

} // namespace veltrane
