#include "gui/Application.h"
#include "gui/Dialogs.h"
#include "gui/Shell.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace veltrane {

namespace {

class ScriptedDialogs : public testing::Test {
protected:
    void SetUp() override { Dialogs::InstallScript(&script); }
    // Dialogs was handed the address of a member, so it must let go before the fixture is
    // destroyed.
    void TearDown() override { Dialogs::InstallScript(nullptr); }
    Dialogs::Script script;
};

TEST_F(ScriptedDialogs, AnExceptionEscapingAHandlerIsShownAndTheProgramGoesOn) {
    bool ranAfterwards = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("Cannot Create file /tmp/out.csv"); });
    QTimer::singleShot(0, [] { throw 42; });
    // Fires after the two throwing timers, so it runs only if the event loop survived both
    // exceptions.
    QTimer::singleShot(5, [&] { ranAfterwards = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranAfterwards; }, 5000));
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_EQ(script.shown[0].kind, Dialogs::Script::Shown::Error);
    // The error box added the full stop here; the text ending in ")" further down gets none.
    EXPECT_EQ(script.shown[0].text, "Cannot Create file /tmp/out.csv.");
    EXPECT_EQ(script.shown[1].kind, Dialogs::Script::Shown::Error);
    EXPECT_EQ(script.shown[1].text, "Unknown error.");

    // A failing click handler: the box, and the button still works afterwards.
#if defined(__SANITIZE_ADDRESS__)
    // Qt Widgets is built without exception support: unwinding through its frames runs none
    // of their destructors, so a reference or two they held stays behind (Qt's documented
    // limit for exceptions from slots, not a leak of ours).
    __lsan::ScopedDisabler widgetFramesSkipCleanup;
#endif
    QPushButton button;
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        // Counts before throwing, so the second click takes the quiet path and clicks reaches 2.
        if (++clicks == 1) throw std::runtime_error("Access denied (read-only)");
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(script.shown.size(), 3u);
    EXPECT_EQ(script.shown[2].text, "Access denied (read-only)");
}

TEST_F(ScriptedDialogs, CannedAnswersAndCancelWhenTheyRunOut) {
    script.confirmAnswers = {true, false};
    script.pathAnswers = {std::string("/tmp/a.csv"), std::nullopt};
    EXPECT_TRUE(Dialogs::ConfirmYesCancel(nullptr, "The file you specified exists. Do you want to overwrite it?"));
    EXPECT_FALSE(Dialogs::ConfirmYesCancel(nullptr, "again"));
    EXPECT_FALSE(Dialogs::ConfirmYesCancel(nullptr, "queue empty"));
    // Save and open questions draw on one queue: this takes the path, the next call the canned
    // cancel, the last finds nothing left.
    EXPECT_EQ(Dialogs::AskSavePath(nullptr, {"dlgS"}), std::optional<std::string>("/tmp/a.csv"));
    EXPECT_EQ(Dialogs::AskOpenPath(nullptr, {"dlgO"}), std::nullopt);
    EXPECT_EQ(Dialogs::AskOpenPath(nullptr, {"dlgO"}), std::nullopt);
    Dialogs::Information(nullptr, "No results to filter.");
    // Three confirmations, the unanswered one included, plus the information box; path questions
    // are not recorded.
    ASSERT_EQ(script.shown.size(), 4u);
    EXPECT_EQ(script.shown[0].kind, Dialogs::Script::Shown::Confirmation);
    EXPECT_EQ(script.shown[3].kind, Dialogs::Script::Shown::Information);
    EXPECT_EQ(script.shown[3].text, "No results to filter."); // no full stop rule outside the error box
}

TEST(Shell, OpensOnlyWebAndMailAddresses) {
    std::vector<std::string> opened;
    Shell::SetHandler([&](const std::string& target) { opened.push_back(target); });
    EXPECT_TRUE(Shell::OpenUrl("HTTP://Example.localhost/a b?x=ü"));
    EXPECT_TRUE(Shell::OpenUrl("https://secure.localhost/"));
    EXPECT_TRUE(Shell::OpenUrl("mailto:me@example.com"));
    EXPECT_FALSE(Shell::OpenUrl("file:///etc/passwd"));
    EXPECT_FALSE(Shell::OpenUrl("javascript:alert(1)"));
    EXPECT_FALSE(Shell::OpenUrl("ftp://files.localhost/"));
    EXPECT_FALSE(Shell::OpenUrl(""));
    EXPECT_TRUE(Shell::OpenFile("/tmp/veltrane guide/Veltrane-Guide.pdf"));
    EXPECT_FALSE(Shell::OpenFile(""));
    // The handler refers to the local vector, so it goes before an assertion can return early.
    Shell::SetHandler({});
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], "http://example.localhost/a%20b?x=%C3%BC");
    EXPECT_EQ(opened[3], "file:///tmp/veltrane%20guide/Veltrane-Guide.pdf");
}

} // namespace

} // namespace veltrane
