/*
 * Shows how one project's tracked domains rank. Show is the single way in: it reads the project's
 * rank runs from the store, has the function given to the constructor work the figures out of
 * them, then passes the latest rows to FillTable and all the figures to the visibility chart. A
 * two-page stack holds the table and chart on page 0 and a blank widget on page 1, so a project
 * with nothing to show takes up the same room. The note above the stack says which case applies.
 */
#include "gui/ProjectRankings.h"

#include "gui/BusyCursor.h"
#include "gui/FormLayout.h"
#include "gui/HistoryCharts.h"
#include "gui/HistoryWindowRanks.h"
#include "gui/UiText.h"
#include "store/ProjectStore.h"

#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace veltrane {

namespace {

// Used when the project has no tracked domain, so it names the option to set first.
constexpr const char* kNoRankRuns = "No rank runs yet: give the project --domain and run it.";

QTableWidgetItem* Cell(const std::string& text) {
    return new QTableWidgetItem(ToQ(text));
}

} // namespace

// With no position now, the cell is a dash, followed by the old place if the run before had one.
// With a position, a positive Change() counts as a move up: place 3 with a change of 2 gives "3
// ▲2", and place 7 with a change of -4 gives "7 ▼4", the sign being carried by the arrow.
std::string RankPositionText(const RankRow& row) {
    if (!row.position) return row.previous ? "\u2013 \u25bc was " + std::to_string(*row.previous) : "\u2013";
    std::string text = std::to_string(*row.position);
    if (const auto change = row.Change(); change && *change > 0)
        text += " \u25b2" + std::to_string(*change);
    else if (change && *change < 0)
        text += " \u25bc" + std::to_string(-*change);
    // A change of zero, or none to compare with, leaves the bare number.
    return text;
}

ProjectRankingsPage::ProjectRankingsPage(RankFiguresOf figuresOf, QWidget* parent)
    : QWidget(parent), figuresOf_(std::move(figuresOf)) {
    auto* layout = new QVBoxLayout(this);
    note_ = Named(new QLabel(this), "lblRankings");
    note_->setWordWrap(true);
    // Project and domain names go into this note, so it must not read them as markup.
    note_->setTextFormat(Qt::PlainText);
    layout->addWidget(note_);
    // A project without rank runs shows an empty page of the same size, so the window keeps its layout.
    stack_ = new QStackedWidget(this);
    auto* split = new QSplitter(Qt::Vertical, stack_);
    split->setChildrenCollapsible(false);
    table_ = Named(new QTableWidget(0, 6, split), "gRankings");
    table_->setHorizontalHeaderLabels({"Phrase", "Market", "Domain", "Position", "Best", "Features"});
    table_->horizontalHeaderItem(5)->setToolTip("The search page's features; * marks those the domain holds");
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setWordWrap(false);
    table_->setTabKeyNavigation(false); // Tab leaves the table
    table_->verticalHeader()->setVisible(false);
    // Rows as high as a line of text, so that a phrase's domains show together.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    chart_ = Named(new QChartView(split), "chartRankings");
    chart_->setRenderHint(QPainter::Antialiasing);
    chart_->setMinimumHeight(240);
    chart_->setFocusPolicy(Qt::NoFocus);
    // Adding the two in this order fixes the table as index 0 and the chart as index 1, which the
    // stretch factors below rely on.
    split->addWidget(table_);
    split->addWidget(chart_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    stack_->addWidget(split);
    stack_->addWidget(new QWidget(stack_));
    layout->addWidget(stack_, 1);
    // Must stay last: Show writes to the note, stack, table and chart, which all have to exist by
    // now.
    Show(nullptr, {});
}

// The store is read before a widget is touched, so a HistoryError from these reads leaves the page
// as it was.
void ProjectRankingsPage::Show(HistoryStore* store, const std::string& project) {
    std::vector<RankRunSerps> runs;
    std::string domain; // the project's tracked domain, for the note before its first rank run
    if (store && !project.empty()) {
        BusyCursor busy;
        runs = StoredRankRuns(*store, project);
        if (const std::optional<Project> found = ProjectStore(*store).Find(project)) domain = found->rankDomain;
    }
    // An empty figuresOf_ also leads to the blank page, because calling an empty std::function
    // throws.
    const bool any = !runs.empty() && figuresOf_;
    stack_->setCurrentIndex(any ? 0 : 1);
    // setChart hands the previous chart back to the caller, so it is remembered here and deleted
    // once the view has its replacement.
    QChart* old = chart_->chart();
    if (!any) {
        note_->setText(project.empty()  ? "Choose a project to see its rankings."
                       : domain.empty() ? kNoRankRuns
                                        : ToQ("No rank runs yet: Run now tracks the ranks of " + domain + "."));
        FillTable({});
        chart_->setChart(new QChart);
        delete old;
        return;
    }
    RankFigures figures;
    {
        // The inner block ends the busy cursor as soon as the figures are ready; figures is
        // declared outside it to outlive the block.
        BusyCursor busy;
        figures = figuresOf_(runs);
    }
    // back() is valid because runs is not empty here, and it is taken as the newest run.
    note_->setText(ToQ("Rankings of " + project + " in its newest rank run (run " + std::to_string(runs.back().run) +
                       "), against the run before; below, each domain's visibility over its " +
                       std::to_string(runs.size()) + (runs.size() == 1 ? " rank run:" : " rank runs:")));
    FillTable(figures.latest);
    // The note above names the chart: its height goes to the lines, the legend beside them.
    QChart* visibility = RankShareChart(figures, RankShare::Visibility, {});
    visibility->legend()->setAlignment(Qt::AlignRight);
    chart_->setChart(visibility);
    delete old;
}

// Shrinking the row count deletes the surplus items, and setItem deletes the one it replaces, so
// refilling needs no clearing first. An empty list leaves just the headings.
void ProjectRankingsPage::FillTable(const std::vector<RankRow>& rows) {
    table_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const RankRow& row = rows[r];
        const int at = static_cast<int>(r);
        table_->setItem(at, 0, Cell(row.phrase));
        table_->setItem(at, 1, Cell(row.market.Text()));
        table_->setItem(at, 2, Cell(row.domain));
        QTableWidgetItem* position = Cell(RankPositionText(row));
        const auto change = row.Change();
        // Red marks a fall and also a domain that had a place in the run before but has none now.
        // Green marks a rise; an unchanged place keeps the default colour.
        if ((change && *change < 0) || (!row.position && row.previous))
            position->setForeground(QColor(0xc0, 0x2a, 0x20));
        else if (change && *change > 0)
            position->setForeground(QColor(0x1e, 0x80, 0x38));
        table_->setItem(at, 3, position);
        table_->setItem(at, 4, Cell(row.best ? std::to_string(*row.best) : std::string()));
        table_->setItem(at, 5, Cell(FeaturesText(row.features)));
    }
    table_->resizeColumnsToContents();
}

} // namespace veltrane
