#include "deeplink/SameDomain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {

namespace {

struct Scheduled {
    const char* pageURL;
    bool ruleOn;
    bool duplicate;
};

void ScheduleInOrder(const std::vector<Scheduled>& rows) {
    SeenDomains seen;
    for (const auto& row : rows)
        EXPECT_EQ(ScheduleSiteKey(seen, row.pageURL, row.ruleOn), row.duplicate)
            << row.pageURL << (row.ruleOn ? " (rule on)" : " (rule off)");
}

TEST(SameDomainRule, FirstPageOfEachSiteKeyIsChecked) {
    ScheduleInOrder({
        {"http://blog.example.com/a", true, false},
        {"http://blog.example.com/b", true, true},
        {"http://BLOG.Example.COM/c", true, true}, // keys compared without regard to case
        {"http://other.example.com/", true, false},
        {"http://www.blog.example.com/", true, false}, // www. stays part of the key
        {"http://www.BLOG.example.com/x", true, true},
        {"https://blog.example.com/", true, false}, // and so does the scheme
    });
}

TEST(SameDomainRule, KeysAreRecordedWhileTheRuleIsOff) {
    ScheduleInOrder({
        {"http://a.example/1", false, false},
        {"http://a.example/2", false, false},
        {"http://b.example/1", false, false},
        // switched on during the run: keys seen while it was off still count
        {"http://a.example/3", true, true},
        {"http://b.example/2", true, true},
        {"http://c.example/1", true, false},
        // switched off again
        {"http://c.example/2", false, false},
    });
}

TEST(SameDomainRule, EmptyAddressHasAnEmptyKey) {
    ScheduleInOrder({{"", true, false}, {"", true, true}});
}

} // namespace

} // namespace veltrane
