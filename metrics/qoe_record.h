#ifndef METRICS_QOE_RECORD_H_
#define METRICS_QOE_RECORD_H_

#include <cstdint>
#include <map>
#include <string>

namespace qoe {

// One record: key text to value text, in byte order of the keys. Building
// uses insert (keeps a present value) and assign (operator[], replaces it).
using QoERecord = std::map<std::string, std::string>;

// Value texts, independent of the process's locale: integers in decimal,
// doubles in fixed notation with six decimals.
std::string formatInt64(int64_t value);
std::string formatDouble(double value);
// Appends the same text to `out`.
void appendInt64(std::string& out, int64_t value);
void appendDouble(std::string& out, double value);

}  // namespace qoe

#endif  // METRICS_QOE_RECORD_H_
