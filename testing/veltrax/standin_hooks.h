#ifndef TESTING_VELTRAX_STANDIN_HOOKS_H_
#define TESTING_VELTRAX_STANDIN_HOOKS_H_

/* Test-only exports of the stand-in media library. A test reaches them with
 * dlsym on the same library file the renderer loads (the loader hands out the
 * one copy), see standin_library.h. */

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets the recorded calls and the registered callbacks. */
typedef void VxTestResetFn(void);
/* With VXTEST_RECORD_FILE set in its environment, the library also appends
 * each export call, as vxtest_calls gives it, to the file of that name: a
 * test of the running program reads what the library received there. */

/* Writes every export call since the last reset, one "name(arg,arg,...)" per
 * line, into `out` (zero-terminated, cut to `size`); answers the full length.
 * Byte blocks appear as lower-case hex; setDllLoadDir's text as UTF-8. */
typedef unsigned long VxTestCallsFn(char* out, unsigned long size);
/* How many bytes of each sendVideoData block to record (the block carries
 * no length, so the library reads none unless told; 0 at start). */
typedef void VxTestSetVideoReadLengthFn(int length);
/* Fires the callback of `kind` ("signal", "network", "log", "core",
 * "device") registered for `coreId` from a thread of its own, then
 * overwrites the text it passed once the callback has returned, and joins
 * the thread. Answers 1, or 0 when no such callback is registered. */
typedef int VxTestFireCommonFn(const char* kind, int coreId, int value, const char* text);
/* The same from `threads` threads at once, each firing `perThread` callbacks
 * with value thread * perThread + i and text "t<thread>-<i>". Answers the
 * number fired. */
typedef int VxTestFireCommonFromThreadsFn(const char* kind, int coreId, int threads, int perThread);
/* Fires the audio or video callback with `length` bytes of the test pattern
 * (VxTestPatternByte), or a null block when `nullBlock` is set; afterwards
 * the library overwrites the bytes, the name and the id. */
typedef int VxTestFireAudioFn(int coreId, const char* name, const char* id, int length, int value,
                              int nullBlock);
typedef int VxTestFireVideoFn(int coreId, const char* name, const char* id, int length, int width,
                              int height, int value, int nullBlock);
/* A page cannot call these hooks: sendSignalMessage(coreId, text) fires them
 * for it when text is one of
 *   "vxtest:fire video <name> <id> <length> <width> <height> <value>"
 *   "vxtest:fire <kind> <value> <text...>"   (kind as for VxTestFireCommonFn)
 * before it returns; other texts are only recorded. */

/* While on, destroyAll fires every registered value-and-text callback once
 * (text "destroyAll") from another thread before it returns. */
typedef void VxTestFireDuringDestroyAllFn(int on);

#ifdef __cplusplus
} /* extern "C" */

/* Byte `index` of the pattern the fire hooks send. */
inline unsigned char VxTestPatternByte(int index) {
  return static_cast<unsigned char>((index * 31 + 7) & 0xff);
}
#endif

#endif /* TESTING_VELTRAX_STANDIN_HOOKS_H_ */
