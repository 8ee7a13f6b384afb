/*
 * Turns a page change into a window layout. The zoom depends only on the new page and the
 * work-area width; the bounds and minimum size depend on whether "user" is entered or left.
 */
#include "common/browser/page_layout.h"

#include <cmath>

namespace {

constexpr double kDesignWidth = 1366.0;
constexpr int kUserWidth = 530;
constexpr int kUserHeight = 490;
constexpr int kWideScreenWidth = 2560;
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 600;

}  // namespace

PageLayout ComputePageLayout(const std::string& previous, const std::string& next,
                             int work_area_width, int work_area_height, int full_screen_width) {
  PageLayout layout;
  if (next == "home" && work_area_width > 0) {
    double ratio = work_area_width / kDesignWidth;
    if (ratio > 1.0) ratio = 1.0;
    // A 1024-pixel work area gives a ratio of about 0.75 and a zoom of about -1.58; a ratio
    // clamped to 1 gives 0.
    layout.zoom_level = std::log(ratio) / std::log(1.2);
  }
  if (next == "user") {
    int w = kUserWidth;
    int h = kUserHeight;
    if (full_screen_width >= kWideScreenWidth) {
      w *= 2;
      h *= 2;
    }
    // Integer halves centre the window: a 1920 x 1040 area gives x = 695, y = 275.
    layout.bounds = PageLayout::Bounds{(work_area_width - w) / 2, (work_area_height - h) / 2, w, h};
    layout.min_size = PageLayout::Size{w, h};
  } else if (previous == "user") {
    layout.bounds = PageLayout::Bounds{0, 0, work_area_width, work_area_height};
    layout.min_size = PageLayout::Size{kMinWidth, kMinHeight};
  }
  return layout;
}
