/*
 * Shows a project as four tabs of fields and turns the fields back into command options. The
 * constructor builds the pages, then fills them from the given project or from a default one. OK
 * collects the options and hands them to the callback, whose answer decides: an empty text closes
 * the dialog, another is shown in it and the fields stay as typed. Lists are split here, but apart
 * from the project's name the values are left for the callback to judge. The two secrets stay out
 * of the options and are read through their own methods.
 */
#include "gui/ProjectDialog.h"

#include "core/ServiceSources.h"
#include "core/Text.h"
#include "gui/FormLayout.h"
#include "gui/UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace veltrane {

namespace {

// Stands at index 0 of the link source box. Fill, AddCheckArgs and Form all take index 0 to mean
// the project's own export file.
constexpr const char* kOwnListChoice = "the export file above";

QLineEdit* LineEdit(QWidget* parent, const char* name, const std::string& text = {}) {
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setText(ToQ(text));
    return edit;
}

// The field starts empty and Fill leaves it so; a stored secret is not shown, and the placeholder
// says what an empty field means.
QLineEdit* SecretEdit(QWidget* parent, const char* name, const char* placeholder) {
    QLineEdit* edit = LineEdit(parent, name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setPlaceholderText(QString::fromUtf8(placeholder));
    return edit;
}

QSpinBox* SpinBox(QWidget* parent, const char* name, int lowest, int highest, int value) {
    auto* spin = Named(new QSpinBox(parent), name);
    // The range goes first, since a spin box cuts a value to its range: with Qt's default upper
    // bound of 99, a value of 100 would become 99.
    spin->setRange(lowest, highest);
    spin->setValue(value);
    return spin;
}

// A field's caption, with its mnemonic leading to the field.
void AddRow(QFormLayout* form, const char* caption, QWidget* field) {
    auto* label = new QLabel(QString::fromUtf8(caption), form->parentWidget());
    label->setBuddy(field);
    form->addRow(label, field);
}

// "a" and "b" with ", " between give "a, b"; an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& items, const char* between) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : between) + item;
    return text;
}

// Leaves the option out altogether when its value is empty, so callers need no test of their own
// and no option stands without its value. Option and value are separate arguments, so blanks in a
// value need no quoting.
void AddOption(std::vector<std::string>& args, const char* option, const std::string& value) {
    if (value.empty()) return;
    args.emplace_back(option);
    args.push_back(value);
}

std::string Field(const QLineEdit* edit) {
    return Trim(FromQ(edit->text()));
}

// Shared by both list parsers. MarketItems also keeps these characters when they fall inside a
// location.
bool IsListSeparator(char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == ';';
}

} // namespace

std::vector<std::string> ListItems(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    // The added blank ends the last item, which would otherwise be lost. Separators in a row give
    // no empty items: "a.com, b.com;;c.com" gives three.
    for (const char c : text + " ") {
        if (IsListSeparator(c)) {
            if (!item.empty()) items.push_back(std::move(item));
            // A moved-from string has no promised content, so it is emptied before the next item
            // is gathered.
            item.clear();
        } else {
            item += c;
        }
    }
    return items;
}

namespace {

// Markets as typed: each starts with a word holding a colon (gl:hl...); the words after it
// without one are its location, commas and blanks kept ("gb:en:desktop:London, England").
std::vector<std::string> MarketItems(const std::string& text) {
    // Positions at which a market begins. In "gb:en:desktop:London, England; us:en" they are 0 and
    // 31: "England" holds no colon, so it stays with the first market.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        if (IsListSeparator(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !IsListSeparator(text[end]))
            ++end;
        // A word before the first market stands alone, for the command to refuse.
        if (text.substr(i, end - i).find(':') != std::string::npos || starts.empty()) starts.push_back(i);
        i = end;
    }
    std::vector<std::string> items;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        // Each market reaches to the start of the next, or to the end of the text. In the example
        // above the first piece is "gb:en:desktop:London, England; ", whose last two characters
        // are then cut off.
        std::string item = text.substr(starts[k], (k + 1 < starts.size() ? starts[k + 1] : text.size()) - starts[k]);
        while (!item.empty() && IsListSeparator(item.back()))
            item.pop_back();
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

// Without a project to edit, the dialog adds one: the fields start from a default Project and the
// name can be typed.
ProjectDialog::ProjectDialog(const std::optional<Project>& editing, ApplyProjectForm apply, QWidget* parent)
    : QDialog(parent), adding_(!editing), apply_(std::move(apply)), base_(editing.value_or(Project{})) {
    setObjectName("ProjectDialog");
    setWindowTitle(adding_ ? QStringLiteral("Add project") : QStringLiteral("Edit project"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = Named(new QTabWidget(this), "tabsProject");
    tabs_->addTab(BuildChecksPage(), QStringLiteral("C&hecks"));
    tabs_->addTab(BuildRankPage(), QStringLiteral("&Rank tracking"));
    tabs_->addTab(BuildAlertsPage(), QStringLiteral("&Alerts"));
    tabs_->addTab(BuildChannelsPage(), QStringLiteral("Cha&nnels"));
    layout->addWidget(tabs_);
    refusal_ = Named(new QLabel(this), "lblProjectError");
    refusal_->setWordWrap(true);
    refusal_->setStyleSheet(QStringLiteral("color: #b00020"));
    refusal_->hide();
    layout->addWidget(refusal_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("bProjectOk");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("bProjectCancel");
    layout->addWidget(buttons);
    // Leads to TryAccept rather than to accept(), so that OK closes the dialog only once the
    // callback has agreed.
    connect(buttons, &QDialogButtonBox::accepted, this, &ProjectDialog::TryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Must follow the building of all four pages, as it writes to fields on each of them.
    Fill(base_);
    name_->setReadOnly(!adding_); // a project keeps its name; its runs carry it
    resize(560, 460);
}

ProjectDialog::~ProjectDialog() = default;

QWidget* ProjectDialog::BuildChecksPage() {
    auto* page = Named(new QWidget(this), "pageChecks");
    auto* form = new QFormLayout(page);
    name_ = LineEdit(page, "edProjectName");
    site_ = LineEdit(page, "edSite");
    site_->setPlaceholderText(QStringLiteral("https://www.example.com/"));
    linkList_ = LineEdit(page, "edLinkList");
    linkList_->setPlaceholderText(QStringLiteral("a backlink export file, read again at each run"));
    linkIndex_ = Named(new QComboBox(page), "cbLinkIndex");
    linkIndex_->addItem(QString::fromUtf8(kOwnListChoice));
    // The source's plain name goes along as item data, because the shown text has a prefix. Fill
    // finds the entry by that data and Form passes it on.
    for (LinkSource source : {LinkSource::Page, LinkSource::DataForSeo, LinkSource::Moz})
        linkIndex_->addItem(QStringLiteral("the link index: ") + ToQ(std::string(SourceName(source))),
                            ToQ(std::string(SourceName(source))));
    phrases_ = Named(new QPlainTextEdit(page), "edPhrases");
    // Tab moves to the next field instead of putting a tab character into the phrases.
    phrases_->setTabChangesFocus(true);
    phrases_->setPlaceholderText(QStringLiteral("keyword phrases, one per line"));
    details_ = Named(new QCheckBox(QStringLiteral("Link &details"), page), "chkDetails");
    sameDomain_ = Named(new QCheckBox(QStringLiteral("Only the first page of each si&te"), page), "chkSameDomain");
    workers_ = SpinBox(page, "spWorkers", 1, 500, kProjectDefaultWorkers);
    perHost_ = SpinBox(page, "spPerHost", 1, 500, kProjectDefaultPerHost);
    AddRow(form, "Na&me:", name_);
    AddRow(form, "S&ite:", site_);
    AddRow(form, "&Link list:", linkList_);
    AddRow(form, "Link &source:", linkIndex_);
    AddRow(form, "&Phrases:", phrases_);
    AddRow(form, "&Workers:", workers_);
    AddRow(form, "Per h&ost:", perHost_);
    form->addRow(details_);
    form->addRow(sameDomain_);
    return page;
}

QWidget* ProjectDialog::BuildRankPage() {
    auto* page = Named(new QWidget(this), "pageRank");
    auto* form = new QFormLayout(page);
    rankDomain_ = LineEdit(page, "edRankDomain");
    competitors_ = LineEdit(page, "edCompetitors");
    competitors_->setPlaceholderText(QStringLiteral("domains, separated by commas"));
    markets_ = LineEdit(page, "edMarkets");
    markets_->setPlaceholderText(QStringLiteral("gl:hl[:device[:location]], separated by semicolons"));
    // The rank runs' depths: 10, 20, 30, 50 or 100 results (another is refused, and said).
    depth_ = SpinBox(page, "spDepth", 10, 100, 100);
    // The arrows move in tens, but other numbers can still be typed.
    depth_->setSingleStep(10);
    // Rank tracking asks a search service; the search page gives no markets.
    rankSearch_ = Named(new QComboBox(page), "cbRankSearch");
    rankSearch_->setToolTip(QStringLiteral("the search service of the project's keyword and rank runs"));
    for (SearchSource source : {SearchSource::Page, SearchSource::SerpApi, SearchSource::Serper})
        rankSearch_->addItem(ToQ(std::string(SourceName(source))), ToQ(std::string(SourceName(source))));
    AddRow(form, "&Domain:", rankDomain_);
    AddRow(form, "&Competitors:", competitors_);
    AddRow(form, "&Markets:", markets_);
    AddRow(form, "D&epth:", depth_);
    AddRow(form, "Search ser&vice:", rankSearch_);
    return page;
}

QWidget* ProjectDialog::BuildAlertsPage() {
    auto* page = Named(new QWidget(this), "pageAlerts");
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout();
    every_ = LineEdit(page, "edEvery");
    every_->setPlaceholderText(QStringLiteral("6h, daily@07:30 or weekly@mon@07:30 (local time); empty: by hand"));
    AddRow(form, "&Every:", every_);
    layout->addLayout(form);
    auto* grid = new QGridLayout();
    // The rules run down seven rows, then go on in the next pair of columns, box on the left and
    // number on the right: index 9 lands in row 2, column 2, with its number in column 3.
    for (std::size_t i = 0; i < kAlertRuleCount; ++i) {
        const AlertRule rule = kAlertRules[i];
        const std::string name(AlertRuleName(rule));
        ruleOn_[i] = new QCheckBox(ToQ(name), page);
        ruleOn_[i]->setObjectName(ToQ("chkRule_" + name));
        const int row = static_cast<int>(i % 7);
        const int column = static_cast<int>(i / 7) * 2;
        grid->addWidget(ruleOn_[i], row, column);
        // A rule without a number gets no spin box, which is why Fill and AddAlertArgs test the
        // pointer before using it.
        if (AlertRuleTakesNumber(rule)) {
            ruleNumber_[i] = SpinBox(page, "", 1, kMostRuleNumber, DefaultRuleNumber(rule));
            ruleNumber_[i]->setObjectName(ToQ("spRule_" + name));
            // The spin box has no label of its own, so screen readers are given this name.
            ruleNumber_[i]->setAccessibleName(ToQ(name + " number"));
            grid->addWidget(ruleNumber_[i], row, column + 1);
        }
    }
    layout->addLayout(grid);
    layout->addStretch();
    return page;
}

QWidget* ProjectDialog::BuildChannelsPage() {
    auto* page = Named(new QWidget(this), "pageChannels");
    auto* form = new QFormLayout(page);
    mailTo_ = LineEdit(page, "edMailTo");
    mailTo_->setPlaceholderText(QStringLiteral("addresses, separated by commas"));
    mailFrom_ = LineEdit(page, "edMailFrom");
    smtp_ = LineEdit(page, "edSmtp");
    smtp_->setPlaceholderText(QStringLiteral("smtp://HOST:PORT (STARTTLS) or smtps://HOST:PORT"));
    smtpUser_ = LineEdit(page, "edSmtpUser");
    smtpPassword_ = SecretEdit(page, "edSmtpPassword", "kept in the keyring; empty: unchanged");
    smtpInsecure_ =
        Named(new QCheckBox(QStringLiteral("Allow pla&in SMTP (a loopback relay only)"), page), "chkSmtpInsecure");
    webhook_ = LineEdit(page, "edWebhook");
    webhookFormat_ = Named(new QComboBox(page), "cbWebhookFormat");
    for (WebhookFormat format : {WebhookFormat::Json, WebhookFormat::Slack, WebhookFormat::Discord})
        webhookFormat_->addItem(ToQ(std::string(WebhookFormatName(format))));
    webhookSecret_ = SecretEdit(page, "edWebhookSecret", "kept in the keyring; empty: unchanged");
    AddRow(form, "Mail &to:", mailTo_);
    AddRow(form, "Mail &from:", mailFrom_);
    AddRow(form, "SMTP r&elay:", smtp_);
    AddRow(form, "SMTP &user:", smtpUser_);
    AddRow(form, "SMTP &password:", smtpPassword_);
    form->addRow(smtpInsecure_);
    AddRow(form, "&Webhook:", webhook_);
    AddRow(form, "Webhook f&ormat:", webhookFormat_);
    AddRow(form, "Webhook se&cret:", webhookSecret_);
    // The periodic report goes through the relay and sender above.
    report_ = Named(new QComboBox(page), "cbReport");
    // The data is the interval's own name, while the entry for no report is shown as "none".
    // AddAlertArgs goes by the data and takes an empty one as no report.
    for (const ReportEvery every : {ReportEvery::None, ReportEvery::Monthly, ReportEvery::Weekly})
        report_->addItem(every == ReportEvery::None ? QStringLiteral("none") : ToQ(std::string(ReportEveryName(every))),
                         ToQ(std::string(ReportEveryName(every))));
    reportTo_ = LineEdit(page, "edReportTo");
    reportTo_->setPlaceholderText(QStringLiteral("addresses, separated by commas"));
    AddRow(form, "PDF report ever&y:", report_);
    AddRow(form, "Report recipient&s:", reportTo_);
    return page;
}

// Writes every field except the two secrets. Lists are joined in a form that ListItems and
// MarketItems can split again when the options are made.
void ProjectDialog::Fill(const Project& p) {
    name_->setText(ToQ(p.name));
    site_->setText(ToQ(p.site));
    linkList_->setText(ToQ(p.linkList));
    linkIndex_->setCurrentIndex(p.linksFromIndex ? linkIndex_->findData(ToQ(std::string(SourceName(p.links)))) : 0);
    std::string phrases;
    // One phrase per line, as the field's placeholder asks.
    for (const std::string& phrase : p.phrases)
        phrases += phrase + "\n";
    phrases_->setPlainText(ToQ(phrases));
    details_->setChecked(p.details);
    sameDomain_->setChecked(p.sameDomainRule);
    workers_->setValue(p.workers);
    perHost_->setValue(p.perHost);
    rankDomain_->setText(ToQ(p.rankDomain));
    competitors_->setText(ToQ(Joined(p.competitors, ", ")));
    // Commas may belong to a location, so semicolons set the markets apart for the reader;
    // MarketItems itself goes by the colons.
    markets_->setText(ToQ(Joined(p.markets, "; ")));
    depth_->setValue(p.depth);
    // findData gives -1 for a source the box does not offer; the first entry is then chosen
    // instead of none.
    rankSearch_->setCurrentIndex(std::max(0, rankSearch_->findData(ToQ(std::string(SourceName(p.search))))));
    every_->setText(ToQ(ScheduleText(p.schedule)));
    for (std::size_t i = 0; i < kAlertRuleCount; ++i) {
        ruleOn_[i]->setChecked(p.rules.On(kAlertRules[i]));
        // A number of 0 or less leaves the rule's default, set when the page was built, in the
        // spin box.
        if (ruleNumber_[i] && p.rules.Number(kAlertRules[i]) > 0)
            ruleNumber_[i]->setValue(p.rules.Number(kAlertRules[i]));
    }
    mailTo_->setText(ToQ(Joined(p.channels.mailTo, ", ")));
    mailFrom_->setText(ToQ(p.channels.mailFrom));
    smtp_->setText(ToQ(p.channels.smtpUrl));
    smtpUser_->setText(ToQ(p.channels.smtpUser));
    smtpInsecure_->setChecked(p.channels.smtpInsecure);
    webhook_->setText(ToQ(p.channels.webhookUrl));
    webhookFormat_->setCurrentText(ToQ(std::string(WebhookFormatName(p.channels.webhookFormat))));
    report_->setCurrentIndex(report_->findData(ToQ(std::string(ReportEveryName(p.report.every)))));
    reportTo_->setText(ToQ(Joined(p.report.to, ", ")));
}

// Gives the options of the first two tabs, apart from the phrases and the two source boxes, which
// Form adds. Each tick box is said either way, so clearing one is passed on as well as setting it.
void ProjectDialog::AddCheckArgs(std::vector<std::string>& args) const {
    AddOption(args, "--site", Field(site_));
    // The file counts only while the first entry of the source box is chosen. A path left in the
    // field beside a link index is not passed on.
    if (linkIndex_->currentIndex() == 0) AddOption(args, "--list", Field(linkList_));
    args.emplace_back(details_->isChecked() ? "--details" : "--no-details");
    args.emplace_back(sameDomain_->isChecked() ? "--same-domain" : "--each-page");
    AddOption(args, "--workers", std::to_string(workers_->value()));
    AddOption(args, "--per-host", std::to_string(perHost_->value()));
    AddOption(args, "--domain", Field(rankDomain_));
    for (const std::string& competitor : ListItems(Field(competitors_)))
        AddOption(args, "--competitor", competitor);
    for (const std::string& market : MarketItems(Field(markets_)))
        AddOption(args, "--market", market);
    AddOption(args, "--depth", std::to_string(depth_->value()));
}

void ProjectDialog::AddAlertArgs(std::vector<std::string>& args) const {
    AddOption(args, "--every", Field(every_));
    // Each rule is named in one option or the other. A ticked rule with a number carries it after
    // an equals sign, so a value of 5 gives "NAME=5".
    for (std::size_t i = 0; i < kAlertRuleCount; ++i) {
        std::string rule(AlertRuleName(kAlertRules[i]));
        if (!ruleOn_[i]->isChecked()) {
            AddOption(args, "--no-rule", rule);
            continue;
        }
        if (ruleNumber_[i]) rule += "=" + std::to_string(ruleNumber_[i]->value());
        AddOption(args, "--rule", rule);
    }
    const std::vector<std::string> mailTo = ListItems(Field(mailTo_));
    // AddOption and the loop say nothing about an empty list, so having no recipients needs an
    // option of its own. The webhook below is handled the same way.
    if (mailTo.empty()) args.emplace_back("--no-mail");
    for (const std::string& address : mailTo)
        AddOption(args, "--mail-to", address);
    AddOption(args, "--mail-from", Field(mailFrom_));
    AddOption(args, "--smtp", Field(smtp_));
    AddOption(args, "--smtp-user", Field(smtpUser_));
    args.emplace_back(smtpInsecure_->isChecked() ? "--smtp-insecure" : "--smtp-tls");
    if (Field(webhook_).empty()) args.emplace_back("--no-webhook");
    AddOption(args, "--webhook", Field(webhook_));
    AddOption(args, "--webhook-format", FromQ(webhookFormat_->currentText()));
    const std::string report = FromQ(report_->currentData().toString());
    if (report.empty()) {
        args.emplace_back("--no-report");
        // Recipients are left out when no report is chosen, even if some are typed. Options added
        // after this block would be skipped too, so new ones belong above it.
        return;
    }
    AddOption(args, "--report", report);
    for (const std::string& address : ListItems(Field(reportTo_)))
        AddOption(args, "--report-to", address);
}

ProjectForm ProjectDialog::Form() const {
    ProjectForm form;
    AddCheckArgs(form.args);
    AddAlertArgs(form.args);
    // This assignment replaces the whole list, so it has to come before the search source is
    // appended. The search source is always given, the link source only when an index is chosen.
    if (linkIndex_->currentIndex() > 0) form.sourceArgs = {"--links", FromQ(linkIndex_->currentData().toString())};
    form.sourceArgs.push_back("--search");
    form.sourceArgs.push_back(FromQ(rankSearch_->currentData().toString()));
    // Passed on as typed, line breaks included; unlike the other lists, the phrases are not split
    // here.
    form.phrasesText = FromQ(phrases_->toPlainText());
    return form;
}

// Runs on OK. The name is checked first, so the callback is not called with one that
// ProjectNameError refuses, and without a callback the dialog refuses every project.
void ProjectDialog::TryAccept() {
    // Every field is given again, so what the dialog shows is the whole project; only what it
    // does not show (the authority source) is kept from the stored one.
    Project project;
    project.name = Field(name_);
    project.authority = base_.authority;
    // The sources start as stored; the ones chosen in the boxes travel in the form's sourceArgs.
    project.search = base_.search;
    project.links = base_.links;
    std::string error = ProjectNameError(project.name);
    if (error.empty()) error = apply_ ? apply_(project, Form()) : std::string("projects cannot be changed here");
    if (!error.empty()) {
        refusal_->setText(ToQ(error));
        refusal_->show();
        return;
    }
    // Set only after the callback has agreed, and before accept(), so the result is in place when
    // the dialog reports that it is finished.
    result_ = std::move(project);
    accept();
}

QString ProjectDialog::Refusal() const {
    // isHidden() tells whether the label itself was hidden, so the refusal can be read even while
    // the dialog is not on screen.
    return refusal_->isHidden() ? QString() : refusal_->text();
}

std::string ProjectDialog::SmtpPassword() const {
    // Not trimmed, unlike the other fields, since blanks at either end may belong to the password.
    return FromQ(smtpPassword_->text());
}

std::string ProjectDialog::WebhookSecret() const {
    // Given exactly as typed, for the same reason as the password.
    return FromQ(webhookSecret_->text());
}

} // namespace veltrane
