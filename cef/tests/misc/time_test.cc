/*
 * Checks that CefTime converts to and from seconds since 1970 UTC for three instants. One of them
 * is beyond the signed 32-bit time_t range. It also checks that a default CefTime is empty and
 * converts to zero.
 */
#include "include/internal/cef_time.h"

#include <gtest/gtest.h>

TEST(CefTime, ConvertsToAndFromSecondsSince1970Utc) {
  struct {
    double seconds;
    int year, month, day, hour, minute, second, millisecond, day_of_week;
  } cases[] = {
      {3600.0, 1970, 1, 1, 1, 0, 0, 0, 4},
      {1700000000.25, 2023, 11, 14, 22, 13, 20, 250, 2},
      {4102444800.0, 2100, 1, 1, 0, 0, 0, 0, 5},  // past the 32-bit limit
  };
  // Traced for 3600.0: one hour after the epoch is 1970-01-01 01:00:00, a Thursday. That is
  // day_of_week 4 when Sunday counts as 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    CefTime t;
    t.SetDoubleT(c.seconds);
    EXPECT_EQ(t.year, c.year);
    EXPECT_EQ(t.month, c.month);
    EXPECT_EQ(t.day_of_month, c.day);
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    EXPECT_EQ(t.second, c.second);
    EXPECT_EQ(t.millisecond, c.millisecond);
    EXPECT_EQ(t.day_of_week, c.day_of_week);
    EXPECT_DOUBLE_EQ(t.GetDoubleT(), c.seconds);
    // GetTimeT drops the fraction, so 1700000000.25 gives 1700000000.
    EXPECT_EQ(t.GetTimeT(), static_cast<time_t>(c.seconds));
  }
  EXPECT_EQ(CefTime().GetDoubleT(), 0.0);  // the empty time
  EXPECT_TRUE(CefTime().IsEmpty());
}
