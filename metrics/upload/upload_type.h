#ifndef METRICS_UPLOAD_UPLOAD_TYPE_H_
#define METRICS_UPLOAD_UPLOAD_TYPE_H_

#include <cstdint>

namespace qoe {

// How uploads are sent, as the autoconf service says: 1 = the locked helper,
// https when useHttps is set; 2 = plain http; anything else = no request.
// 0 until the first autoconf answer; kept for the life of the process.
int32_t uploadType();
void setUploadType(int32_t type);

}  // namespace qoe

#endif  // METRICS_UPLOAD_UPLOAD_TYPE_H_
