#ifndef SUBPROCESS_COURSEWARE_VALUES_H_
#define SUBPROCESS_COURSEWARE_VALUES_H_

#include "include/cef_v8.h"
#include "include/cef_values.h"

// Copies page data into value trees for the courseware signals. Each member
// is converted by the first test it passes: string, integer (int32), boolean,
// other number, unsigned integer, object (arrays and functions included, as
// a dictionary of their own enumerable keys), array; anything else
// (undefined, null, a date) is left out.
//
// Page data is not trusted: a member that refers back to an object on its
// own path (a cycle) or sits deeper than kMaxCoursewareValueDepth is left
// out, and a tree of more than kMaxCoursewareValues values is refused as a
// whole. Renderer main thread only.

constexpr int kMaxCoursewareValueDepth = 64;
constexpr int kMaxCoursewareValues = 1 << 18;

// Sets every own enumerable key of `object` on `out`. False when the data is
// too large; `out` is then incomplete and must not be used.
bool V8ValueToCefDictionary(CefRefPtr<CefV8Value> object, CefRefPtr<CefDictionaryValue> out);

// Sets every index from 0 to the length of `array` minus 1 on `out`. False
// when the data is too large.
bool V8ValueToCefList(CefRefPtr<CefV8Value> array, CefRefPtr<CefListValue> out);

#endif  // SUBPROCESS_COURSEWARE_VALUES_H_
