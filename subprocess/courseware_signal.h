#ifndef SUBPROCESS_COURSEWARE_SIGNAL_H_
#define SUBPROCESS_COURSEWARE_SIGNAL_H_

#include <cstddef>

#include "include/cef_v8.h"

// The courseware page's signals to its host (ipcRenderer.sendToHost(channel,
// data)), handed to the media library's signalling for the current core:
//   "statusSet"      [status object]  {"cmd":"SEND_STATUS_SET","msg":<status as JSON text>}
//   "broadcastEvent" [values...]      {"cmd":"SEND_BROAD_CAST_EVENT","msg":<array as JSON text>}
//   "retrieveStatus" [docid, ...]     {"cmd":"SEND_RETRIEVE_STATUS","docid":<docid text>}
// Every channel but "statusSet" is reported; data of another shape sends
// nothing. Any frame may call this, so its input is bounded: page data that
// cannot be converted within the limits of courseware_values.h, or a signal
// text above kMaxCoursewareSignalBytes, is dropped with a debug line, and the
// reported channel is cut to kMaxReportedChannelBytes. Renderer main thread.
void SendCoursewareSignal(const CefV8ValueList& arguments);

constexpr size_t kMaxCoursewareSignalBytes = 8u << 20;
constexpr size_t kMaxReportedChannelBytes = 256;

#endif  // SUBPROCESS_COURSEWARE_SIGNAL_H_
