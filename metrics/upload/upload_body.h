#ifndef METRICS_UPLOAD_UPLOAD_BODY_H_
#define METRICS_UPLOAD_UPLOAD_BODY_H_

#include <string>

#include "metrics/record_list.h"

namespace qoe {

// {"records":[{"value":{key:text,...}},...]}, compact, keys in byte order.
std::string buildUploadBody(const RecordList& records);

// The two error lines of an answer that cannot be read, quoting its start.
void reportUnreadableAnswer(const std::string& answer, const std::string& body,
                            const std::string& tag);

// Applies the collector's answer rules; a failure writes its two error lines
// to the host's log under `tag`.
bool checkUploadAnswer(const std::string& answer, const std::string& body, const std::string& tag);

}  // namespace qoe

#endif  // METRICS_UPLOAD_UPLOAD_BODY_H_
