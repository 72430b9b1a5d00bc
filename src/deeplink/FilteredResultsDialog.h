#pragma once

// The filtered results window (object name "FilterForm", caption "Filtered Results"):
// the links whose text passed the deep link window's filter, under a heading naming the
// filter. The deep link window owns it, fills it and shows it modally.

#include <QDialog>

class QLabel;
class QPushButton;

namespace veltrane {
class ResultsGrid;

class FilteredResultsDialog final : public QDialog {
    Q_OBJECT
public:
    explicit FilteredResultsDialog(QWidget* parent = nullptr);
    ~FilteredResultsDialog() override;
    Q_DISABLE_COPY_MOVE(FilteredResultsDialog)

    ResultsGrid* Grid() const { return grid_; }
    QLabel* Heading() const { return heading_; }

    // Centred on the screen, modal; returns when closed.
    void ShowModal();

    // Export to CSV: the shared export command over the filtered grid.
    void ExportCsv();

private:
    QLabel* heading_ = nullptr;
    ResultsGrid* grid_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

} // namespace veltrane
