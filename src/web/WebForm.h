#pragma once

// The hidden browser window: a QWebEngineView named "wb" in a window kept off-screen.
// Page text is our IE-style serialisation of the loaded document (upper-case element
// names, bare simple attribute values), followed by CR LF, as UTF-8 bytes.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

class QWebEngineView;

class TfrmWEB final : public QWidget {
    Q_OBJECT
public:
    explicit TfrmWEB(QWidget* parent = nullptr);
    ~TfrmWEB() override;

    // Top edge at -1000 px, shown (not modally): loads and renders while nothing shows.
    void ShowOffscreen();
    // Starts loading and returns at once.
    void Navigate(const std::string& url);
    // Navigate, then wait (processing events) until the page is complete, timeoutMs has
    // passed or the application is shutting down. 0 returns at once.
    void NavigateAndWait(const std::string& url, std::uint32_t timeoutMs);
    // False until a page has loaded.
    bool HasHtmlDocument() const;
    // Empty text without a document.
    std::string PageText() const;

    QWebEngineView* Browser() const { return wb_; }

private:
    QWebEngineView* wb_ = nullptr;
    struct State;
    std::unique_ptr<State> state_;
};
