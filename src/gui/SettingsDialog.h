#pragma once

// "Settings..." of the main window (automation name "SettingsDialog"): where PageRank
// figures, search results and link counts come from, each service's base address and key
// (DataForSEO: login and password; Moz: token). Choices and
// addresses are saved with QSettings; keys go to the system keyring only, and the key
// fields never show a stored key.

#include "store/DataServices.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace veltrane {

class SettingsDialog final : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(DataServices& services, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SettingsDialog)

    // OK: checks the addresses, then saves. A refused address keeps the dialog open.
    void accept() override;

private:
    DataServices& services_;
    QComboBox* authorityBox_ = nullptr;                 // cbAuthority
    QComboBox* searchBox_ = nullptr;                    // cbSearch
    QComboBox* linksBox_ = nullptr;                     // cbLinks
    // edOpenPageRankUrl, edSerpApiUrl, edSerperUrl, edDataForSeoUrl, edMozUrl
    std::array<QLineEdit*, 5> urlEdits_{};
    // edOpenPageRankKey, edSerpApiKey, edSerperKey, edDataForSeoLogin, edDataForSeoPassword, edMozToken
    std::array<QLineEdit*, kKeyedServices.size()> keyEdits_{};
    QCheckBox* escapeFormulasBox_ = nullptr;            // cbEscapeFormulas
    QLabel* keyringNote_ = nullptr;                     // lblKeyring
    QLabel* problem_ = nullptr;                         // lblProblem
};

} // namespace veltrane
