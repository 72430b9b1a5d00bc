// The desktop notice over a private session bus: the notification service gets the title and
// text; with no service, or one that never answers, the notice takes the other way promptly
// (here, with no tray either, none) instead of failing or holding the window.

#include "gui/DesktopNotice.h"

#include "PythonServer.h"
#include "SessionBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace veltrane {

namespace {

class DesktopNoticeTest : public testing::Test {
protected:
    // One bus for the program: Qt keeps its first session bus connection for good.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<ScratchFolder>("veltrane-notice");
        bus_ = std::make_unique<PrivateSessionBus>(folder_->path());
    }
    static void TearDownTestSuite() {
        bus_.reset();
        folder_.reset();
    }
    void SetUp() override { ASSERT_EQ(bus_->error(), ""); }

    static inline std::unique_ptr<ScratchFolder> folder_;
    static inline std::unique_ptr<PrivateSessionBus> bus_;
    ScratchFolder scratch{"veltrane-notice-service"};
};

TEST_F(DesktopNoticeTest, TheNotificationServiceGetsTheTitleAndText) {
    NotificationService service(scratch.path());
    ASSERT_TRUE(service.ready()) << service.error();
    EXPECT_EQ(ShowDesktopNotice("Veltrane: shop", "done: project shop: 2 alerts raised; mail: 2 delivered"),
              NoticeRoute::Notifications);
    const std::vector<NotifyCall> calls = service.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].app, "Veltrane");
    EXPECT_EQ(calls[0].summary, "Veltrane: shop");
    EXPECT_EQ(calls[0].body, "done: project shop: 2 alerts raised; mail: 2 delivered");
}

TEST_F(DesktopNoticeTest, WithoutAnAnsweringServiceTheNoticeFallsBackPromptly) {
    for (const bool hung : {false, true}) {
        SCOPED_TRACE(hung ? "a hung service" : "no service");
        std::unique_ptr<NotificationService> service;
        if (hung) {
            service = std::make_unique<NotificationService>(scratch.path());
            ASSERT_TRUE(service->ready()) << service->error();
            service->Freeze();
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ShowDesktopNotice("Veltrane: shop", "stopped"), NoticeRoute::None); // offscreen: no tray
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

} // namespace

} // namespace veltrane
