#pragma once

// "Settings..." of the main window (automation name "SettingsDialog"): where PageRank
// figures and search results come from, each service's base address and key. Choices and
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
    std::array<QLineEdit*, kKeyedServices.size()> urlEdits_{};  // edOpenPageRankUrl, edSerpApiUrl, edSerperUrl
    std::array<QLineEdit*, kKeyedServices.size()> keyEdits_{};  // edOpenPageRankKey, edSerpApiKey, edSerperKey
    QCheckBox* escapeFormulasBox_ = nullptr;            // cbEscapeFormulas
    QLabel* keyringNote_ = nullptr;                     // lblKeyring
    QLabel* problem_ = nullptr;                         // lblProblem
};

} // namespace veltrane
