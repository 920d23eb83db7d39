#include "catalogue/scan_anti_rebond.h"

#include <gtest/gtest.h>
#include <vector>

using namespace zelvan;

namespace {
struct Lecture {
    QString code;
    qint64 instantMs;
    bool accepteeAttendue;
};
} // namespace

TEST(ScanAntiRebond, HandlesARepeatOnlyOnceTheWindowOfTheLastAcceptedReadHasPassed) {
    const std::vector<Lecture> lectures = {
        {"4006381333931", 0, true},     {"4006381333931", 1199, false},
        {"4006381333931", 1100, false},                           // a refused repeat does not move the window
        {"4006381333931", 1200, true},  {"96385074", 1300, true}, // another code at once
        {"4006381333931", 1400, true}, // the window belongs to the last accepted code
        {"4006381333931", 2599, false},
    };
    ScanAntiRebond filtre;
    EXPECT_EQ(filtre.delaiMs(), 1200);
    for (const Lecture& lecture : lectures) {
        EXPECT_EQ(filtre.accepter(lecture.code, lecture.instantMs * 1000), lecture.accepteeAttendue)
            << lecture.code.toStdString() << " at " << lecture.instantMs << " ms";
    }
}
