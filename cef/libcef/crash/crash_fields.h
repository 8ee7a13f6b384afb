#ifndef CEF_LIBCEF_CRASH_CRASH_FIELDS_H_
#define CEF_LIBCEF_CRASH_CRASH_FIELDS_H_

#include <map>
#include <string>

// The form fields that go with a crash report of this process: "prod",
// "ver", "ptype" and one field per crash key. They are kept as one
// ready-made text, made again whenever a key or a fixed field changes, so a
// crashing process only has to write bytes out.
namespace cef_crash {

using Fields = std::map<std::string, std::string>;

// The fields every report of this process carries; a crash key of the same
// name does not replace them.
void SetFixedFields(const std::string& product, const std::string& version,
                    const std::string& process_type);

// Every crash key as it is now (called under the keys' own lock).
void SetKeyFields(const Fields& keys);

// The fields as the text WriteFieldsFile writes.
std::string CurrentFieldsText();

// Safe in a signal handler: no allocation and no lock. Writes the current
// text to `temp_path` (mode 0600) and renames it to `path`, so a reader sees
// the whole file or none. False when a step failed.
bool WriteFieldsFile(const char* temp_path, const char* path);

// The fields of a text WriteFieldsFile wrote; empty when it is not one.
Fields ParseFieldsText(const std::string& text);

}  // namespace cef_crash

#endif  // CEF_LIBCEF_CRASH_CRASH_FIELDS_H_
