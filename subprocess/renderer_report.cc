/*
 * Sends each renderer report either to a test function, when one is set, or to the analytics page
 * trigger. The test function lives in a static that is never destroyed, so reports still work
 * while the process exits.
 */
#include "subprocess/renderer_report.h"

#include <utility>

#include "common/util/analytics/analytics_facade.h"

namespace {
ReportEventFn& TestReporter() {
  static ReportEventFn* reporter = new ReportEventFn();
  return *reporter;
}
}  // namespace

void RendererReport(const std::string& event_id, const std::string& sender) {
  const ReportEventFn& test = TestReporter();
  if (test)
    test(event_id, sender);
  else
    TrackPageTrigger(event_id, sender);
}

ReportEventFn SetRendererReporterForTesting(ReportEventFn reporter) {
  return std::exchange(TestReporter(), std::move(reporter));
}
