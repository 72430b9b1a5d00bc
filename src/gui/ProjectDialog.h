#pragma once

// The dialog of one project (object name "ProjectDialog"), for Add and Edit in the Projects
// window: its checks, rank tracking, schedule and rules, and channels. The fields become the
// options of `veltrane project add|edit`, so one set of rules checks both the commands and
// this dialog; a refusal is shown in the dialog, which stays open. Secrets are typed into
// password fields and never put in the project.

#include "core/AlertRules.h"
#include "core/Project.h"

#include <QDialog>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace veltrane {

// The dialog's fields as the command's options: args after NAME, the data-source options,
// and the phrases as typed (one per line).
struct ProjectForm {
    std::vector<std::string> args;
    std::vector<std::string> sourceArgs;
    std::string phrasesText;
};

// Applies form, which gives every field, to project (its name and data sources set); the
// refusal, or empty when it may be stored.
using ApplyProjectForm = std::function<std::string(Project& project, const ProjectForm& form)>;

class ProjectDialog final : public QDialog {
    Q_OBJECT
public:
    // editing: the stored project, or none to add one.
    ProjectDialog(const std::optional<Project>& editing, ApplyProjectForm apply, QWidget* parent);
    ~ProjectDialog() override;
    Q_DISABLE_COPY_MOVE(ProjectDialog)

    // The fields as options, and the project they make once OK was accepted.
    ProjectForm Form() const;
    const Project& Result() const { return result_; }
    // What was typed into the secret fields; empty: leave the keyring as it is.
    std::string SmtpPassword() const;
    std::string WebhookSecret() const;

    // OK: the project checked; accepted, or the refusal shown.
    void TryAccept();
    QString Refusal() const;

private:
    QWidget* BuildChecksPage();
    QWidget* BuildRankPage();
    QWidget* BuildAlertsPage();
    QWidget* BuildChannelsPage();
    void Fill(const Project& project);
    void AddCheckArgs(std::vector<std::string>& args) const;
    void AddAlertArgs(std::vector<std::string>& args) const;

    const bool adding_;
    const ApplyProjectForm apply_;
    Project base_; // what the dialog does not show (the authority source) comes from here
    Project result_;

    QTabWidget* tabs_ = nullptr;            // tabsProject
    QLineEdit* name_ = nullptr;             // edProjectName
    QLineEdit* site_ = nullptr;             // edSite
    QLineEdit* linkList_ = nullptr;         // edLinkList
    QComboBox* linkIndex_ = nullptr;        // cbLinkIndex
    QPlainTextEdit* phrases_ = nullptr;     // edPhrases
    QCheckBox* details_ = nullptr;          // chkDetails
    QSpinBox* workers_ = nullptr;           // spWorkers
    QSpinBox* perHost_ = nullptr;           // spPerHost
    QCheckBox* sameDomain_ = nullptr;       // chkSameDomain
    QLineEdit* rankDomain_ = nullptr;       // edRankDomain
    QLineEdit* competitors_ = nullptr;      // edCompetitors
    QLineEdit* markets_ = nullptr;          // edMarkets
    QSpinBox* depth_ = nullptr;             // spDepth
    QComboBox* rankSearch_ = nullptr;       // cbRankSearch
    QLineEdit* every_ = nullptr;            // edEvery
    std::array<QCheckBox*, kAlertRuleCount> ruleOn_{};  // chkRule_NAME
    std::array<QSpinBox*, kAlertRuleCount> ruleNumber_{}; // spRule_NAME (rules with a number)
    QLineEdit* mailTo_ = nullptr;           // edMailTo
    QLineEdit* mailFrom_ = nullptr;         // edMailFrom
    QLineEdit* smtp_ = nullptr;             // edSmtp
    QLineEdit* smtpUser_ = nullptr;         // edSmtpUser
    QLineEdit* smtpPassword_ = nullptr;     // edSmtpPassword
    QCheckBox* smtpInsecure_ = nullptr;     // chkSmtpInsecure
    QLineEdit* webhook_ = nullptr;          // edWebhook
    QComboBox* webhookFormat_ = nullptr;    // cbWebhookFormat
    QLineEdit* webhookSecret_ = nullptr;    // edWebhookSecret
    QComboBox* report_ = nullptr;           // cbReport: none, monthly, weekly
    QLineEdit* reportTo_ = nullptr;         // edReportTo
    QLabel* refusal_ = nullptr;             // lblProjectError
};

// "a@x.example, b@y.example c@z.example": the items of a list typed with commas or blanks.
std::vector<std::string> ListItems(const std::string& text);

} // namespace veltrane
