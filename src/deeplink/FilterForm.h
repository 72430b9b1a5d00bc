#pragma once

// The filtered results window (object name "FilterForm", caption "Filtered Results"):
// the links whose text passed the deep link window's filter, under a heading naming the
// filter. The deep link window fills it and shows it modally.

#include <QDialog>

class QLabel;
class QPushButton;
class ResultsGrid;

class TFilterForm final : public QDialog {
    Q_OBJECT
public:
    explicit TFilterForm(QWidget* parent = nullptr);
    ~TFilterForm() override;
    Q_DISABLE_COPY_MOVE(TFilterForm)

    ResultsGrid* Grid() const { return gRes; }
    QLabel* Heading() const { return Label1; }

    // Centred on the desktop, modal; returns when closed.
    void ShowModal();

    void TBXButton3Click(); // Export to CSV
    void TBXButton2Click(); // Close

private:
    QLabel* Label1 = nullptr;
    ResultsGrid* gRes = nullptr;
    QPushButton* TBXButton3 = nullptr;
    QPushButton* TBXButton2 = nullptr;
};

// Centres a window on the screen it is on (the primary one before it is shown).
void CentreOnDesktop(QWidget* window);
