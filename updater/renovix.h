#ifndef UPDATER_RENOVIX_H_
#define UPDATER_RENOVIX_H_

// The update library's exported interface. Both ends of the update message
// protocol use it: the main program as the client end, the outside updater
// program as the updater end. Texts are zero-terminated UTF-8; a null text is
// treated as an empty one. Int results carry no meaning except that of
// exitProcess.

#define RENOVIX_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Ids 1, 4, 5, 7, 8 and 9. The text is never null and lives only during the call.
typedef int (*NotifyTextCallback)(const char* utf8Text);
// Id 2, the four values of one progress notice in this order.
typedef int (*NotifyProgressCallback)(int isall, int total, int now, int speed);
// Id 6.
typedef int (*NotifyVoidCallback)(void);

RENOVIX_EXPORT int initMsgEngine(const char* json);

RENOVIX_EXPORT void registerNotifyExitProcess(NotifyTextCallback callback);
RENOVIX_EXPORT void registerNotifyNewVersionAvailable(NotifyTextCallback callback);
RENOVIX_EXPORT void registerNotifyPackageProgress(NotifyProgressCallback callback);
RENOVIX_EXPORT void registerNotifyDownloadResult(NotifyTextCallback callback);
RENOVIX_EXPORT void registerNotifyError(NotifyTextCallback callback);
RENOVIX_EXPORT void registerNotifyCheckUpdate(NotifyTextCallback callback);
RENOVIX_EXPORT void registerNotifyStartDownload(NotifyTextCallback callback);
RENOVIX_EXPORT void registerNotifyStartInstall(NotifyVoidCallback callback);

RENOVIX_EXPORT int checkForUpdates(const char* text);
RENOVIX_EXPORT int startDownload(const char* text);
RENOVIX_EXPORT int startInstall(void);
RENOVIX_EXPORT int updateAvialable(const char* text);
RENOVIX_EXPORT int downloadProgress(int isall, int total, int now, int speed);
RENOVIX_EXPORT int downloadResult(const char* text);
RENOVIX_EXPORT int internalError(const char* text);
RENOVIX_EXPORT int exitProcess(const char* text);
RENOVIX_EXPORT int selfquit(void);

#ifdef __cplusplus
}
#endif

#endif  // UPDATER_RENOVIX_H_
