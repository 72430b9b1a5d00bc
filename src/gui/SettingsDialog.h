#pragma once

// "Settings..." of the main window (automation name "SettingsDialog"): where PageRank
// figures, search results and link counts come from, each service's base address and key
// (DataForSEO: login and password; Moz: token), and the Common Crawl domain ranks on disk
// (their release and size, and a button that downloads and imports the newest ones). Choices and
// addresses are saved with QSettings; keys go to the system keyring only, and the key
// fields never show a stored key.

#include "store/DataServices.h"

#include <QDialog>
#include <QElapsedTimer>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QThread;
class QVBoxLayout;

namespace veltrane {

struct SourceKey;

class SettingsDialog final : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(DataServices& services, QWidget* parent = nullptr);
    ~SettingsDialog() override;
    Q_DISABLE_COPY_MOVE(SettingsDialog)

    // True while a ranks download (or its import) runs.
    bool RanksDownloadRunning() const;

    // OK: checks the addresses, then saves. A refused address keeps the dialog open.
    void accept() override;

private:
    // The dialog's parts, built once by the constructor.
    QGroupBox* BuildSourcesBox();
    void BuildServiceBoxes(QVBoxLayout& servicesLayout);
    QLineEdit* BuildKeyEdit(QWidget* box, const SourceKey& field);
    QGroupBox* BuildExportsBox();
    QGroupBox* BuildHistoryBox();
    QGroupBox* BuildRanksBox();
    void BuildNotes(QVBoxLayout& layout);
    void ShowProblem(const std::string& message);

    void ShowRanksInUse();
    void DownloadRanks();
    void ShowRanksProgress(int stage, double done, double total);
    void FinishRanksDownload(bool done, bool cancelled, const std::string& error);

    DataServices& services_;
    // cbAuthority, cbSearch, cbLinks: one per kind of the source catalogue, in its order.
    std::vector<QComboBox*> choiceBoxes_;
    // edOpenPageRankUrl, edSerpApiUrl, edSerperUrl, edDataForSeoUrl, edMozUrl, edCommonCrawlUrl,
    // edCommonCrawlIndexUrl: the catalogue's addresses that Settings shows, in its order.
    std::vector<QLineEdit*> urlEdits_;
    // edOpenPageRankKey, edSerpApiKey, edSerperKey, edDataForSeoLogin, edDataForSeoPassword, edMozToken
    std::array<QLineEdit*, kKeyedServices.size()> keyEdits_{};
    QCheckBox* escapeFormulasBox_ = nullptr;            // cbEscapeFormulas
    QLineEdit* historyEdit_ = nullptr;                  // edHistory
    QLabel* keyringNote_ = nullptr;                     // lblKeyring
    QLabel* problem_ = nullptr;                         // lblProblem
    QLabel* ranksInUse_ = nullptr;                      // lblRanks
    QPushButton* downloadRanks_ = nullptr;              // bDownloadRanks
    QFormLayout* ranksAddresses_ = nullptr;             // edCommonCrawlUrl, edCommonCrawlIndexUrl
    QProgressDialog* ranksProgress_ = nullptr;          // dlgRanksProgress, while a download runs
    QThread* ranksThread_ = nullptr;
    QElapsedTimer ranksClock_; // from Download ranks... to its message
    std::shared_ptr<std::atomic<bool>> ranksCancel_;
};

} // namespace veltrane
