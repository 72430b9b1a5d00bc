/*
 * Presents filtered links in a read-only grid with export and close buttons. The owner fills the
 * grid and heading first, then calls ShowModal, which centres the dialog and blocks until it
 * closes. The contents stay in the dialog after that, so a reused one must be refilled.
 */
#include "deeplink/FilteredResultsDialog.h"

#include "gui/CsvCommands.h"
#include "gui/FormLayout.h"
#include "gui/ResultsGrid.h"
#include "gui/WindowPlacement.h"

#include <QLabel>
#include <QPushButton>

namespace veltrane {

FilteredResultsDialog::FilteredResultsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FilterForm"));
    setWindowTitle(QStringLiteral("Filtered Results"));
    setFont(WindowsFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(560, 472);

    // This text lists all the filter modes and stands until the owner sets the heading for the
    // filter in use.
    heading_ = new QLabel(QStringLiteral("Filtered Links With Link Text Matching|Starting With| Containing"), this);
    heading_->setObjectName(QStringLiteral("Label1"));
    heading_->move(11, 12);
    heading_->setFixedWidth(560 - 2 * 11);

    grid_ = new ResultsGrid({"URL", "Link Text", "PageRank"}, {303, 134, 58}, this);
    grid_->setObjectName(QStringLiteral("gRes"));
    grid_->setGeometry(9, 33, 541, 398);
    grid_->SetEditable(false);

    exportButton_ = Button(this, "TBXButton3", QStringLiteral("Export to CSV"), QRect(339, 440, 100, 21));
    connect(exportButton_, &QPushButton::clicked, this, &FilteredResultsDialog::ExportCsv);

    closeButton_ = Button(this, "TBXButton2", QStringLiteral("Close"), QRect(449, 440, 100, 21));
    // Close goes straight to accept, so exec returns Accepted, while Escape ends it as Rejected.
    connect(closeButton_, &QPushButton::clicked, this, &FilteredResultsDialog::accept);

    setTabOrder(grid_, exportButton_);
    setTabOrder(exportButton_, closeButton_);
}

// Nothing is released by hand, because the controls are children of the dialog.
FilteredResultsDialog::~FilteredResultsDialog() = default;

void FilteredResultsDialog::ShowModal() {
    CentreOnScreen(this);
    exec();
}

void FilteredResultsDialog::ExportCsv() {
    ExportGridAsCsv(this, *grid_);
}

} // namespace veltrane
