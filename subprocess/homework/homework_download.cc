#include "subprocess/homework/homework_download.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "common/util/debug_log.h"
#include "common/util/md5_util.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "subprocess/homework/homework_mirrors.h"
#include "subprocess/homework/homework_paths.h"
#include "subprocess/homework/homework_sweep.h"
#include "subprocess/homework/homework_unpack.h"
#include "subprocess/homework/http_downloader.h"

namespace {

// Ids whose download runs now, shared by every worker of the process.
class RunningIds {
 public:
  bool Claim(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ids_.insert(id).second;
  }
  void Release(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    ids_.erase(id);
  }

 private:
  std::mutex mutex_;
  std::set<std::string> ids_;
};

RunningIds& Running() {
  static RunningIds* ids = new RunningIds();
  return *ids;
}

std::mutex& LimitsMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

TransferLimits& Limits() {
  static TransferLimits* limits = new TransferLimits();
  return *limits;
}

void CallInContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> function,
                   const CefV8ValueList& arguments) {
  if (!context || !function || !context->Enter()) return;
  function->ExecuteFunction(nullptr, arguments);
  context->Exit();
}

// The job's work: clear what dead jobs left, download from the first
// mirror that gives the archive the id names, unpack. True when the
// homework is unpacked in its folder.
bool RunHomeworkJob(const std::shared_ptr<HomeworkJob>& job) {
  if (!IsAcceptedHomeworkId(job->id) || !Running().Claim(job->id)) return false;
  struct Release {
    std::string id;
    ~Release() { Running().Release(id); }
  } release{job->id};

  // Partial files left by a killed job would otherwise stay for good; on a
  // full disk they would fail every later homework.
  SweepHomeworkLeftovers(GetHomeworkRoot());
  const std::string folder = GetHomeworkDir(job->id);
  const std::string archive = folder + ".zip";
  const std::string path = HomeworkUrlPath(job->url);

  auto on_progress = [job](double to_download, double downloaded, double to_upload,
                           double uploaded) {
    DebugLog("download %f %f %f %f", to_download, downloaded, to_upload, uploaded);
    const int percent = to_download > 0.0 ? static_cast<int>(downloaded * 100.0 / to_download) : 0;
    if (job->progress_is_null) return;
    CefPostTask(TID_RENDERER,
                [job, percent] { OnHomeworkProgress(job->context, job->progress, percent); });
  };
  const TransferLimits limits = HomeworkTransferLimits();
  bool fetched = false;
  for (const std::string& base : HomeworkMirrors()) {
    HttpDownloader downloader(limits);
    if (downloader.Download(base + "/" + path, archive, on_progress) != 0) continue;
    // A captive portal or a broken mirror answers 200 with other bytes:
    // only the archive whose digest is the id counts, so ask the next one.
    if (FileMd5Hex(archive) == job->id) {
      fetched = true;
      break;
    }
    std::remove(archive.c_str());
  }
  if (!fetched) return false;
  // The archive stays beside the folder.
  return UnpackHomework(archive, folder) == 0;
}

// The thread of one job. The last reference to the job (and to the page's
// functions) goes with the final task to the renderer thread.
void HomeworkDownloadWorker(std::shared_ptr<HomeworkJob> job) {
  bool unpacked = false;
  try {
    unpacked = RunHomeworkJob(job);
  } catch (const std::exception&) {
    // Out of memory or the like: the job failed, its id is free again.
  }
  if (unpacked && job->done_is_given) {
    CefPostTask(TID_RENDERER, [job = std::move(job)] { OnHomeworkDone(job->context, job->done); });
  } else {
    CefPostTask(TID_RENDERER, [job = std::move(job)] { OnHomeworkFail(job->context, job->fail); });
  }
}

}  // namespace

void StartHomeworkDownload(const std::string& id, const std::string& url,
                           CefRefPtr<CefV8Value> progress, CefRefPtr<CefV8Value> done,
                           CefRefPtr<CefV8Value> fail, CefRefPtr<CefV8Context> context) {
  CEF_REQUIRE_RENDERER_THREAD();
  auto job = std::make_shared<HomeworkJob>();
  job->id = id;
  job->url = url;
  job->progress = progress;
  job->context = context;
  job->fail = fail;
  job->done = done;
  job->progress_is_null = progress && progress->IsNull();
  job->done_is_given = done && !done->IsUndefined() && !done->IsNull();
  try {
    std::thread(HomeworkDownloadWorker, job).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the page hears of the failure all the same.
    CefPostTask(TID_RENDERER, [job] { OnHomeworkFail(job->context, job->fail); });
  }
}

TransferLimits HomeworkTransferLimits() {
  std::lock_guard<std::mutex> lock(LimitsMutex());
  return Limits();
}

void SetHomeworkTransferLimitsForTesting(const TransferLimits& limits) {
  std::lock_guard<std::mutex> lock(LimitsMutex());
  Limits() = limits;
}

void OnHomeworkProgress(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> progress,
                        int percent) {
  CEF_REQUIRE_RENDERER_THREAD();
  CallInContext(context, progress, {CefV8Value::CreateInt(percent)});
}

void OnHomeworkDone(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> done) {
  CEF_REQUIRE_RENDERER_THREAD();
  CallInContext(context, done, {});
}

void OnHomeworkFail(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> fail) {
  CEF_REQUIRE_RENDERER_THREAD();
  CallInContext(context, fail, {});
}
