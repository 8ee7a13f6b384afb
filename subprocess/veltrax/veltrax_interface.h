#ifndef SUBPROCESS_VELTRAX_VELTRAX_INTERFACE_H_
#define SUBPROCESS_VELTRAX_VELTRAX_INTERFACE_H_

/* What crosses between the renderer and the classroom media library (audio,
 * video and signalling of a live class). The library is a shared object of
 * its own, loaded at run time from the render folder; its exports are plain
 * C functions under these names. Texts are UTF-8 with a terminating zero.
 * No result is used by the renderer.
 *
 * Every export is called on the renderer's main thread. A byte block handed
 * to the library is reused by the next call of the same kind, so the library
 * consumes or copies it before returning. The library calls back on threads
 * of its own, core id first; the renderer copies every callback argument
 * before the callback returns, so the library may reuse its buffers at once.
 */

#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library files inside the render folder, by library type. */
#define VELTRAX_TYPE_1V1 "1v1"
#define VELTRAX_TYPE_INTERNATIONAL "internationalization"
#define VELTRAX_LIBRARY_1V1 "libveltrax.so"
#define VELTRAX_LIBRARY_INTERNATIONAL "libveltrax2.so"

/* The stream a data callback carries, given as its name. */
#define VELTRAX_STREAM_VIDEO_PREVIEW "CAPTURE_VIDEO_PREVIEW_DATA"
#define VELTRAX_STREAM_VIDEO_REMOTE "CAPTURE_VIDEO_REMOTE_DATA"
#define VELTRAX_STREAM_AUDIO_PREVIEW "CAPTURE_AUDIO_PREVIEW_DATA"
#define VELTRAX_STREAM_AUDIO_REMOTE "CAPTURE_AUDIO_REMOTE_DATA"

/* Callbacks. Their int result means nothing. */
/* Signal, network, log, core and device events: a value and a text. */
typedef int (*VeltraxCommonCallBack)(int coreId, int value, const char* text);
typedef int (*VeltraxAudioDataCallBack)(int coreId, const char* name, const char* id,
                                        const unsigned char* data, int length, int value);
typedef int (*VeltraxVideoDataCallBack)(int coreId, const char* name, const char* id,
                                        const unsigned char* data, int length, int width,
                                        int height, int value);

/* Function types of the exports; the library defines each export with its
 * type (`VeltraxInitCoreFn initCore;`), the renderer looks them up by name. */
typedef int VeltraxInitCoreFn(int coreId, int mode, const char* config);
typedef int VeltraxCoreFn(int coreId); /* destroyCore, stopRoom */
/* startRoom, setCameraCtrl, setMicphoneCtrl, setSpeakerCtrl,
 * sendSignalMessage */
typedef int VeltraxCoreTextFn(int coreId, const char* text);
typedef int VeltraxSetLogLevelFn(int coreId, int level);
typedef int VeltraxSendAudioDataFn(int coreId, const unsigned char* data, int length, int value);
/* The video block carries no length: its size follows from a, b and c. */
typedef int VeltraxSendVideoDataFn(int coreId, const unsigned char* data, int a, int b, int c);
typedef int VeltraxSetCloudConfigFn(const char* key, const char* value);
typedef int VeltraxDestroyAllFn(void);
/* The render folder as wide text (UTF-32 here). */
typedef int VeltraxSetDllLoadDirFn(const wchar_t* dir);
typedef int VeltraxRegisterCommonFn(int coreId, VeltraxCommonCallBack cb);
typedef int VeltraxRegisterAudioFn(int coreId, VeltraxAudioDataCallBack cb);
typedef int VeltraxRegisterVideoFn(int coreId, VeltraxVideoDataCallBack cb);
/* Looked up but never called by the renderer. */
typedef const char* VeltraxGetVersionFn(void);
typedef int VeltraxIsSupportFaceDetectFn(void);
typedef int VeltraxSetFaceConfigFn(const char* config);
typedef int VeltraxSetAppTypeFn(int type);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SUBPROCESS_VELTRAX_VELTRAX_INTERFACE_H_ */
