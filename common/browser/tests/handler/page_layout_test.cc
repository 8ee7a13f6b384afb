/*
 * Checks `ComputePageLayout` against a table of page transitions and screen sizes. For each case
 * the table gives the expected zoom level and whether the window bounds and minimum size are set.
 * A row with `std::nullopt` bounds or minimum means the window is left alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "common/browser/page_layout.h"

namespace {

// `previous` and `next` are the page names before and after the change; `zoom` is checked to
// 1e-12.
struct Case {
  const char* previous;
  const char* next;
  int work_w, work_h, full_w;
  double zoom;
  std::optional<PageLayout::Bounds> bounds;
  std::optional<PageLayout::Size> min;
};

TEST(PageLayoutTest, GeometryTable) {
  // The zoom-out level for a 1280-wide screen, about -0.357. At 1920 and 3840 the zoom stays 0.
  const double narrow = std::log(1280.0 / 1366.0) / std::log(1.2);
  const Case cases[] = {
      {"", "home", 1920, 1040, 1920, 0.0, std::nullopt, std::nullopt},
      {"", "home", 1280, 1040, 1280, narrow, std::nullopt, std::nullopt},
      {"home", "user", 1920, 1040, 1920, 0.0, PageLayout::Bounds{695, 275, 530, 490},
       PageLayout::Size{530, 490}},
      {"home", "user", 1280, 720, 1280, 0.0, PageLayout::Bounds{375, 115, 530, 490},
       PageLayout::Size{530, 490}},
      {"home", "user", 3840, 2100, 3840, 0.0, PageLayout::Bounds{1390, 560, 1060, 980},
       PageLayout::Size{1060, 980}},
      {"user", "home", 1920, 1040, 1920, 0.0, PageLayout::Bounds{0, 0, 1920, 1040},
       PageLayout::Size{800, 600}},
      {"user", "home", 1280, 1040, 1280, narrow, PageLayout::Bounds{0, 0, 1280, 1040},
       PageLayout::Size{800, 600}},
      {"user", "class", 1920, 1040, 1920, 0.0, PageLayout::Bounds{0, 0, 1920, 1040},
       PageLayout::Size{800, 600}},
      {"home", "class", 1280, 1040, 1280, 0.0, std::nullopt, std::nullopt},
      {"user", "user", 1920, 1040, 1920, 0.0, PageLayout::Bounds{695, 275, 530, 490},
       PageLayout::Size{530, 490}},
      // Case matters: "Home" is another page.
      {"", "Home", 1280, 1040, 1280, 0.0, std::nullopt, std::nullopt},
      // No known work area: no zoom rather than an infinite one.
      {"", "home", 0, 0, 0, 0.0, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.previous) + " -> " + c.next + " on " + std::to_string(c.work_w));
    PageLayout l = ComputePageLayout(c.previous, c.next, c.work_w, c.work_h, c.full_w);
    EXPECT_NEAR(l.zoom_level, c.zoom, 1e-12);
    // The presence of bounds is asserted first, so an unexpected `std::nullopt` never reaches the
    // `->` dereference below.
    ASSERT_EQ(l.bounds.has_value(), c.bounds.has_value());
    if (c.bounds) {
      EXPECT_EQ(l.bounds->x, c.bounds->x);
      EXPECT_EQ(l.bounds->y, c.bounds->y);
      EXPECT_EQ(l.bounds->width, c.bounds->width);
      EXPECT_EQ(l.bounds->height, c.bounds->height);
    }
    ASSERT_EQ(l.min_size.has_value(), c.min.has_value());
    if (c.min) {
      EXPECT_EQ(l.min_size->width, c.min->width);
      EXPECT_EQ(l.min_size->height, c.min->height);
    }
  }
  EXPECT_NEAR(narrow, -0.357, 0.001);
}

}  // namespace
