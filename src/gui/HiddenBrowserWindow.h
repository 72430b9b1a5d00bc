#pragma once

// The hidden browser window (object name "frmWEB"): a QWebEngineView named "wb" in a
// window kept off-screen, shared by the windows that have pages loaded. Page text is our
// IE-style serialisation of the loaded document (upper-case element names, bare simple
// attribute values), followed by CR LF, as UTF-8 bytes.

#include "core/PageRequest.h"

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

class QVariant;
class QWebEngineView;

namespace veltrane {

class HiddenBrowserWindow final : public QWidget, public PageBrowser {
    Q_OBJECT
public:
    explicit HiddenBrowserWindow(QWidget* parent = nullptr);
    ~HiddenBrowserWindow() override;
    Q_DISABLE_COPY_MOVE(HiddenBrowserWindow)

    // Top edge at -1000 px, shown (not modally): loads and renders while nothing shows.
    void ShowOffscreen() override;
    // Starts loading and returns at once.
    void Navigate(const std::string& url);
    // Navigate, then wait (processing events) until the page is complete, timeoutMs has
    // passed or the application is shutting down. 0 returns at once.
    void NavigateAndWait(const std::string& url, std::uint32_t timeoutMs) override;
    // False until a page (or the browser's error page) has loaded and its text has been
    // taken; false again from the next navigation on.
    bool HasHtmlDocument() const override;
    // The text taken from the loaded document, at once; empty text without a document.
    // Each read also has the text taken afresh for the next read, so changes the page's
    // own scripts make show up one read later.
    std::string PageText() const override;

    QWebEngineView* Browser() const { return wb_; }

private:
    void Forget();
    void Serialise() const;
    void Serialised(std::uint64_t navigation, const QVariant& result) const;

    QWebEngineView* wb_ = nullptr;
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace veltrane
