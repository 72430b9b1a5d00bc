/*
 * Shows each chart on a tab of its own and saves the current one as a picture. ShowCharts matches
 * incoming charts to pages by id, adds pages for new ids, redraws those whose data changed and
 * hides the tabs of charts that were not passed. Pages are never removed here, so a chart that
 * comes back reuses its view. The lookups and the saving all work from the same list of pages and
 * the tab widget's current view.
 */
#include "gui/ChartsWindow.h"

#include "gui/ChartDrawing.h"
#include "gui/Dialogs.h"
#include "gui/UiText.h"
#include "gui/WindowPlacement.h"

#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace veltrane {

namespace {

constexpr int kWidth = 760;
constexpr int kHeight = 540;

} // namespace

ChartsWindow::ChartsWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("ChartsWindow"));
    setWindowTitle(QStringLiteral("Charts"));
    resize(kWidth, kHeight);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabCharts"));
    saveButton_ = new QPushButton(QStringLiteral("Save Picture..."), this);
    saveButton_->setObjectName(QStringLiteral("bSavePicture"));
    closeButton_ = new QPushButton(QStringLiteral("Close"), this);
    closeButton_->setObjectName(QStringLiteral("bCloseCharts"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton_);
    buttons->addWidget(closeButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);

    connect(saveButton_, &QPushButton::clicked, this, &ChartsWindow::SavePicture);
    connect(closeButton_, &QPushButton::clicked, this, &ChartsWindow::close);
}

ChartsWindow::~ChartsWindow() = default;

// Placed beside the owner only on the first opening; later ones leave the window where the user
// moved it.
void ChartsWindow::OpenBeside(QWidget* owner) {
    if (!placed_) {
        placed_ = true;
        PlaceBeside(this, owner);
    }
    show();
    raise();
    activateWindow();
}

ChartsWindow::Page* ChartsWindow::FindPage(const std::string& id) {
    const auto found = std::find_if(pages_.begin(), pages_.end(), [&](const Page& p) { return p.chart.id == id; });
    return found == pages_.end() ? nullptr : &*found;
}

const ChartsWindow::Page* ChartsWindow::FindPage(const std::string& id) const {
    // The cast only lets both versions share one search, which changes nothing.
    return const_cast<ChartsWindow*>(this)->FindPage(id);
}

void ChartsWindow::ShowCharts(const std::vector<Chart>& charts) {
    // Every page starts as hidden and is marked shown again when its id turns up in charts.
    for (Page& page : pages_)
        page.shown = false;
    for (const Chart& chart : charts) {
        Page* page = FindPage(chart.id);
        if (!page) {
            // The view takes ownership of the chart, and the tab widget becomes the view's parent
            // once it is added.
            auto* view = new QChartView(new QChart);
            view->setObjectName(ToQ(chart.id));
            view->setRenderHint(QPainter::Antialiasing);
            tabs_->addTab(view, ToQ(chart.title));
            pages_.push_back({Chart{}, view, false, false});
            page = &pages_.back();
        }
        page->shown = true;
        // An unchanged chart is not redrawn. The drawn flag makes sure a new page is, even if its
        // chart equals the default one it was created with.
        if (page->drawn && page->chart == chart) continue;
        page->chart = chart;
        page->drawn = true;
        DrawChart(*page->view->chart(), chart);
        tabs_->setTabText(tabs_->indexOf(page->view), ToQ(chart.title));
    }
    // Tabs are found by their view, not by their place in pages_, so the two orders need not
    // agree.
    for (const Page& page : pages_)
        tabs_->setTabVisible(tabs_->indexOf(page.view), page.shown);
    // If the current page has just been hidden, the first shown one takes its place; with none
    // shown, the selection is left alone.
    if (const Page* current = CurrentPage(); !current || !current->shown) {
        const auto first = std::find_if(pages_.begin(), pages_.end(), [](const Page& p) { return p.shown; });
        if (first != pages_.end()) tabs_->setCurrentWidget(first->view);
    }
}

const Chart* ChartsWindow::ShownChart(const std::string& id) const {
    const Page* page = FindPage(id);
    return page && page->shown ? &page->chart : nullptr;
}

// Unlike ShownChart, this also answers for a page whose tab is hidden.
QChartView* ChartsWindow::ChartView(const std::string& id) const {
    const Page* page = FindPage(id);
    return page ? page->view : nullptr;
}

bool ChartsWindow::ShowPage(const std::string& id) {
    const Page* page = FindPage(id);
    if (!page || !page->shown) return false;
    tabs_->setCurrentWidget(page->view);
    return true;
}

// Null while there are no tabs, because no page's view matches a null current widget.
const ChartsWindow::Page* ChartsWindow::CurrentPage() const {
    const auto found =
        std::find_if(pages_.begin(), pages_.end(), [this](const Page& p) { return p.view == tabs_->currentWidget(); });
    return found == pages_.end() ? nullptr : &*found;
}

void ChartsWindow::SavePicture() {
    if (!CurrentPage()) return;
    const auto path = Dialogs::AskPicturePath(this);
    // No path means there is nothing to save, so the method ends without an error message.
    if (!path) return;
    if (!SavePictureTo(*path)) Dialogs::Error(this, "Cannot save the picture to " + *path);
}

bool ChartsWindow::SavePictureTo(const std::string& path) const {
    const Page* page = CurrentPage();
    if (!page) return false;
    QChartView* view = page->view;
    const QString file = ToQ(path);
    // The name decides the format: ".svg" in any letter case gives a vector drawing, anything else
    // a PNG of the view at its present size, even if the name ends in ".jpg".
    if (!file.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) return view->grab().save(file, "PNG");

    QSvgGenerator svg;
    svg.setFileName(file);
    svg.setSize(view->size());
    // The view box matches the view's size in pixels, so the drawing keeps its proportions when
    // scaled.
    svg.setViewBox(QRect(QPoint(0, 0), view->size()));
    svg.setTitle(ToQ(page->chart.title));
    QPainter painter;
    // Fails when the file cannot be opened for writing, which SavePicture then reports.
    if (!painter.begin(&svg)) return false;
    view->render(&painter);
    // Ending the painter completes the SVG, so it must happen while svg still exists.
    return painter.end();
}

} // namespace veltrane
