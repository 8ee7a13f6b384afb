#ifndef SUBPROCESS_RENDERER_REPORT_H_
#define SUBPROCESS_RENDERER_REPORT_H_

#include <string>

#include "common/util/report_callback.h"

// A report of event `event_id` with detail `sender`: the analytics page
// trigger, sent only while the renderer's analytics switch is on.
void RendererReport(const std::string& event_id, const std::string& sender);

// Tests see the reports instead of the analytics kit (an empty function
// restores it). Returns the previous reporter.
ReportEventFn SetRendererReporterForTesting(ReportEventFn reporter);

#endif  // SUBPROCESS_RENDERER_REPORT_H_
