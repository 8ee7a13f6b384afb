#ifndef CEF_INCLUDE_INTERNAL_CEF_STRING_H_
#define CEF_INCLUDE_INTERNAL_CEF_STRING_H_

#include <cstddef>
#include <ostream>
#include <string>

// Text as the layer passes it around: UTF-16 storage, converted to and from
// UTF-8 (std::string) and wide text (std::wstring, UTF-32 here). Invalid
// input sequences become U+FFFD instead of failing.
class CefString {
 public:
  CefString() = default;
  CefString(const std::string& utf8) { FromString(utf8); }
  CefString(const char* utf8) {
    if (utf8) FromString(std::string(utf8));
  }
  CefString(const std::wstring& wide) { FromWString(wide); }
  CefString(const wchar_t* wide) {
    if (wide) FromWString(std::wstring(wide));
  }
  CefString(const std::u16string& utf16) : str_(utf16) {}
  CefString(const char16_t* utf16) {
    if (utf16) str_ = utf16;
  }

  void FromString(const std::string& utf8);
  void FromWString(const std::wstring& wide);
  void FromString16(const std::u16string& utf16) { str_ = utf16; }

  std::string ToString() const;
  std::wstring ToWString() const;
  const std::u16string& ToString16() const { return str_; }

  operator std::string() const { return ToString(); }
  operator std::wstring() const { return ToWString(); }

  bool empty() const { return str_.empty(); }
  size_t length() const { return str_.length(); }
  size_t size() const { return str_.size(); }
  const char16_t* c_str() const { return str_.c_str(); }
  void clear() { str_.clear(); }
  int compare(const CefString& other) const { return str_.compare(other.str_); }

  bool operator==(const CefString& o) const { return str_ == o.str_; }
  bool operator!=(const CefString& o) const { return str_ != o.str_; }
  bool operator<(const CefString& o) const { return str_ < o.str_; }
  // Comparisons against literals go through UTF-16 so "a" == CefString("a").
  bool operator==(const char* o) const { return *this == CefString(o); }
  bool operator!=(const char* o) const { return !(*this == o); }
  bool operator==(const std::string& o) const { return *this == CefString(o); }
  bool operator!=(const std::string& o) const { return !(*this == o); }

 private:
  std::u16string str_;
};

inline std::ostream& operator<<(std::ostream& os, const CefString& s) { return os << s.ToString(); }

// Process-wide text conversions the layer and the system share.
namespace cef_string_util {
std::u16string Utf8ToUtf16(const char* data, size_t len);
std::string Utf16ToUtf8(const char16_t* data, size_t len);
std::wstring Utf8ToWide(const char* data, size_t len);
std::string WideToUtf8(const wchar_t* data, size_t len);
}  // namespace cef_string_util

#endif  // CEF_INCLUDE_INTERNAL_CEF_STRING_H_
