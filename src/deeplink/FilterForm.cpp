/*
 * Shows filtered links in a read-only grid and lets the user export them. The constructor builds
 * the controls, and the caller fills the grid and heading through the accessors before ShowModal
 * blocks in exec. Either button works on that same grid or closes the dialog.
 */
#include "deeplink/FilterForm.h"

#include "deeplink/CsvCommands.h"
#include "platform/FormLayout.h"
#include "platform/ResultsGrid.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TFilterForm::TFilterForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FilterForm"));
    setWindowTitle(QStringLiteral("Filtered Results"));
    setFont(WindowsFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(560, 472);

    Label1 = new QLabel(QStringLiteral("Filtered Links With Link Text Matching|Starting With| Containing"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(11, 12);
    Label1->setFixedWidth(560 - 2 * 11);

    // There is no status column here, so link text is column 1, not column 2 as in the deep link
    // window's results.
    gRes = new ResultsGrid({"URL", "Link Text", "PageRank"}, {303, 134, 58}, this);
    gRes->setObjectName(QStringLiteral("gRes"));
    gRes->setGeometry(9, 33, 541, 398);
    gRes->SetEditable(false);

    TBXButton3 = Button(this, "TBXButton3", QStringLiteral("Export to CSV"), QRect(339, 440, 100, 21));
    connect(TBXButton3, &QPushButton::clicked, this, &TFilterForm::TBXButton3Click);

    TBXButton2 = Button(this, "TBXButton2", QStringLiteral("Close"), QRect(449, 440, 100, 21));
    connect(TBXButton2, &QPushButton::clicked, this, &TFilterForm::TBXButton2Click);

    setTabOrder(gRes, TBXButton3);
    setTabOrder(TBXButton3, TBXButton2);
}

TFilterForm::~TFilterForm() = default;

void TFilterForm::ShowModal() {
    CentreOnDesktop(this);
    exec();
}

void TFilterForm::TBXButton3Click() {
    // The setting belongs to the grid, so it must be made before the export reads the cells. It
    // stays on afterwards.
    gRes->SetRemoveMarkupOnWrite(true);
    SaveGridAsCsv(this, *gRes);
}

void TFilterForm::TBXButton2Click() {
    accept();
}

void CentreOnDesktop(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    // In a 1920 by 1040 work area starting at 0, 0, a 560 by 472 frame lands at 680, 284.
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}
