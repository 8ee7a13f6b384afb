#ifndef COMMON_BROWSER_PAGE_LAYOUT_H_
#define COMMON_BROWSER_PAGE_LAYOUT_H_

#include <optional>
#include <string>

// How the main window fits the web application's current page.
struct PageLayout {
  struct Bounds {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  struct Size {
    int width = 0;
    int height = 0;
  };

  double zoom_level = 0.0;  // 0 is 100 %; each step of 1 a factor of 1.2
  std::optional<Bounds> bounds;  // unchanged when empty
  std::optional<Size> min_size;  // unchanged when empty
};

// The layout for a change from page `previous` to page `next`:
// - "home" is zoomed to fit a work area narrower than 1366 pixels
//   (ln(width / 1366) / ln(1.2)); every other page, and any page on a wide
//   or unknown work area, at zoom 0;
// - "user" is a centred 530 x 490 window (doubled when the full-screen
//   width is 2560 or more) that cannot be made smaller;
// - leaving "user" restores the whole work area with a minimum of 800 x 600;
// - otherwise the window stays as it is.
PageLayout ComputePageLayout(const std::string& previous, const std::string& next,
                             int work_area_width, int work_area_height, int full_screen_width);

#endif  // COMMON_BROWSER_PAGE_LAYOUT_H_
