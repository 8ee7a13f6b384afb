#ifndef SUBPROCESS_HOMEWORK_HOMEWORK_DOWNLOAD_H_
#define SUBPROCESS_HOMEWORK_HOMEWORK_DOWNLOAD_H_

#include <string>

#include "include/cef_v8.h"
#include "subprocess/homework/http_downloader.h"

// One homework download, from the page's call until its worker ends.
// Made on the renderer thread; the worker reads only the texts and flags,
// the script values are touched only by tasks on the renderer thread.
struct HomeworkJob {
  std::string id;
  std::string url;
  CefRefPtr<CefV8Value> progress;
  CefRefPtr<CefV8Context> context;
  CefRefPtr<CefV8Value> fail;
  CefRefPtr<CefV8Value> done;
  // Fixed when the job is made, so the worker never asks a script value.
  bool progress_is_null = false;
  bool done_is_given = false;  // neither undefined nor null
};

// Starts the download of homework `id` on a thread of its own and returns
// at once. The page hears of it through `progress`(percent), `done`() or
// `fail`(), each called inside `context` on the renderer thread. A second
// call for an id whose download is still running fails at once: two jobs
// would write the same archive and folder. The id is free again before the
// job's answer is posted, however the job ended.
void StartHomeworkDownload(const std::string& id, const std::string& url,
                           CefRefPtr<CefV8Value> progress, CefRefPtr<CefV8Value> done,
                           CefRefPtr<CefV8Value> fail, CefRefPtr<CefV8Context> context);

// The stall limits each mirror's transfer runs within: a mirror that
// stalls past them fails and the next one is asked. Tests shorten them.
TransferLimits HomeworkTransferLimits();
void SetHomeworkTransferLimitsForTesting(const TransferLimits& limits);

// Renderer-thread tasks that call the page: enter `context`, call the
// function (progress with the percentage), drop the result, leave.
void OnHomeworkProgress(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> progress,
                        int percent);
void OnHomeworkDone(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> done);
void OnHomeworkFail(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> fail);

#endif  // SUBPROCESS_HOMEWORK_HOMEWORK_DOWNLOAD_H_
