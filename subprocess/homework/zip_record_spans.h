#ifndef SUBPROCESS_HOMEWORK_ZIP_RECORD_SPANS_H_
#define SUBPROCESS_HOMEWORK_ZIP_RECORD_SPANS_H_

#include <cstdint>
#include <map>

// The byte ranges of an archive that its entries have claimed so far. Each
// entry owns its local record; an archive whose entries share bytes (one
// record unpacked under many names, or a record nested in another's data)
// could unpack to far more than it holds.
class ZipRecordSpans {
 public:
  // Claims [begin, end); false, claiming nothing, when it is empty or
  // overlaps a range claimed before.
  bool Claim(int64_t begin, int64_t end);

 private:
  std::map<int64_t, int64_t> spans_;  // begin -> end
};

#endif  // SUBPROCESS_HOMEWORK_ZIP_RECORD_SPANS_H_
