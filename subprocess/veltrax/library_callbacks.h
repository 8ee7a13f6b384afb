#ifndef SUBPROCESS_VELTRAX_LIBRARY_CALLBACKS_H_
#define SUBPROCESS_VELTRAX_LIBRARY_CALLBACKS_H_

// The callbacks the renderer registers with the media library. The library
// calls them on threads of its own; each copies its texts and bytes, posts a
// task to the renderer main thread and returns at once. The task calls the
// page function kept for the core and kind (CoreCallbackMap) inside the
// context of the core's initCore, and reports what analytics wants to know.
// Nothing the library passed is used after a callback returns: a data
// callback copies its bytes once, into a block of the frame pool that the
// page's ArrayBuffer then adopts. A null text reads as "", a null block or a
// negative length as an empty block.

int OnVideoDataCallBack(int coreId, const char* name, const char* id, const unsigned char* data,
                        int length, int width, int height, int value);
int OnAudioDataCallBack(int coreId, const char* name, const char* id, const unsigned char* data,
                        int length, int value);
int OnSignalCommonCallBack(int coreId, int value, const char* text);
int OnDeviceCommonCallBack(int coreId, int value, const char* text);
int OnNetworkCommonCallBack(int coreId, int value, const char* text);
int OnLogCommonCallBack(int coreId, int value, const char* text);
int OnCoreCommonCallBack(int coreId, int value, const char* text);

#endif  // SUBPROCESS_VELTRAX_LIBRARY_CALLBACKS_H_
