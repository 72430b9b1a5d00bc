#pragma once

// The deep link window (object name "frm2", caption "Deep Link Analysis"), shown modally.

#include <QDialog>
#include <string>

class Tfrm2 final : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm2(QWidget* parent = nullptr);
    ~Tfrm2() override;

    // Clears the pending acquisition, puts url into the URL box, resets both grids and
    // shows the window modally; returns when it has been closed.
    void ShowForURL(const std::string& url);
};
