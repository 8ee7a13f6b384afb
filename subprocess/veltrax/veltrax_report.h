#ifndef SUBPROCESS_VELTRAX_VELTRAX_REPORT_H_
#define SUBPROCESS_VELTRAX_VELTRAX_REPORT_H_

#include <string>

#include "common/util/report_callback.h"

// A report of the media-library bridge: the analytics page trigger with event
// id `event_id` and sender `sender`, sent only while the renderer's analytics
// switch is on.
void VeltraxReport(const std::string& event_id, const std::string& sender);

// Tests see the reports instead of the analytics kit (an empty function
// restores it). Returns the previous reporter.
ReportEventFn SetVeltraxReporterForTesting(ReportEventFn reporter);

#endif  // SUBPROCESS_VELTRAX_VELTRAX_REPORT_H_
