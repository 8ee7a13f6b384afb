/*
 * Defines the strings the metrics code writes as record keys or compares events against: record
 * keys, classroom event names with a table of them, the vendor words that supplierCode maps, and
 * fixed values such as the SDK version and the record-type word. Each is an inline constexpr
 * character array, so every translation unit sees one object at one address. Records are
 * std::map<std::string, std::string>, so a key becomes a std::string when inserted and the map
 * orders keys by byte. Nothing here holds state or needs a call order.
 */
#ifndef METRICS_QOE_KEY_NAMES_H_
#define METRICS_QOE_KEY_NAMES_H_

// The metric vocabulary: keys, classroom event names, vendor words and fixed
// values. Keys and names compare by exact bytes.

namespace qoe {
namespace QoEKeyNames {

// Metric and record keys.
inline constexpr char kVdd[] = "vdd";
inline constexpr char kVddt[] = "vddt";
inline constexpr char kVdds[] = "vdds";
inline constexpr char kVrd[] = "vrd";
inline constexpr char kVrdt[] = "vrdt";
inline constexpr char kVrds[] = "vrds";
inline constexpr char kAdd[] = "add";
inline constexpr char kAddt[] = "addt";
inline constexpr char kAdds[] = "adds";
inline constexpr char kAlp[] = "alp";
inline constexpr char kAlps[] = "alps";
inline constexpr char kAfp[] = "afp";
inline constexpr char kAfps[] = "afps";
inline constexpr char kVlp[] = "vlp";
inline constexpr char kVlps[] = "vlps";
inline constexpr char kVfp[] = "vfp";
inline constexpr char kVfps[] = "vfps";
inline constexpr char kUvf[] = "uvf";
inline constexpr char kDvf[] = "dvf";
inline constexpr char kVrfr[] = "vrfr";
inline constexpr char kVrfl[] = "vrfl";
inline constexpr char kUab[] = "uab";
inline constexpr char kUabs[] = "uabs";
inline constexpr char kDab[] = "dab";
inline constexpr char kDabs[] = "dabs";
inline constexpr char kUvb[] = "uvb";
inline constexpr char kUvbs[] = "uvbs";
inline constexpr char kDvb[] = "dvb";
inline constexpr char kDvbs[] = "dvbs";
inline constexpr char kAppusedmem[] = "appusedmem";
inline constexpr char kDevfreemem[] = "devfreemem";
// Event records read it from the collect pool with lastInt64 and write it as decimal text; it is 0
// when no collect pool is attached.
inline constexpr char kDiff[] = "diff";
inline constexpr char kAsmp[] = "asmp";
inline constexpr char kCt[] = "ct";
inline constexpr char kLineCode[] = "line_code";
inline constexpr char kSrr[] = "srr";
// Used two ways: QoeFlowManager pushes each new trace id into the collect pool under this key, and
// every event record carries the manager's current trace id here as decimal text, which is 0
// before the first enter-room start.
inline constexpr char kTraceId[] = "trace_id";
inline constexpr char kSupplierCode[] = "supplier_code";
inline constexpr char kEle[] = "ele";
inline constexpr char kCpu[] = "cpu";
inline constexpr char kAovolume[] = "aovolume";
// One of the eleven strings (uid, role, app, app_version, app_build_version, os, os_version,
// platform, did, room, vendor) that each event record copies from the collect pool's last value;
// it is empty without a pool.
inline constexpr char kOs[] = "os";
inline constexpr char kOsVersion[] = "os_version";
inline constexpr char kPlatform[] = "platform";
// Besides being copied into event records, its last value is hashed into the second term of a new
// trace id at each enter-room start.
inline constexpr char kDid[] = "did";
inline constexpr char kAppVersion[] = "app_version";
inline constexpr char kAppBuildVersion[] = "app_build_version";
inline constexpr char kNet[] = "net";
inline constexpr char kWifi[] = "wifi";
inline constexpr char kUip[] = "uip";
inline constexpr char kApp[] = "app";
// Its last value is hashed, with a fresh random seed, into the upper 32 bits of a new trace id at
// each enter-room start.
inline constexpr char kUid[] = "uid";
inline constexpr char kRole[] = "role";
inline constexpr char kRoom[] = "room";
// Event records copy it first and then read it back from the record to pick the supplier code, so
// the copy must come before the supplier code is built.
inline constexpr char kVendor[] = "vendor";
inline constexpr char kAep[] = "aep";
inline constexpr char kVep[] = "vep";
inline constexpr char kSep[] = "sep";
inline constexpr char kVrcl[] = "vrcl";
inline constexpr char kVrrl[] = "vrrl";
inline constexpr char kVrrr[] = "vrrr";
inline constexpr char kVrul[] = "vrul";
// Event records set it to kSdkVersionValue instead of copying it from the collect pool.
inline constexpr char kSdkVersion[] = "sdk_version";
// RecordQueue::append stamps it under the queue's lock. After construction or resetSeq the first
// record gets 1 and each later record one more; clear empties the list but keeps counting.
inline constexpr char kSeq[] = "seq";
// In event records it holds the caller's time stamp as decimal text; the flow manager's durations
// are differences of these stamps.
inline constexpr char kTm[] = "tm";
// Event records put kStyEvent here.
inline constexpr char kSty[] = "sty";
inline constexpr char kVrdr[] = "vrdr";
// The caller's event name, stored unchanged.
inline constexpr char kEventId[] = "event_id";
// The caller's int32 code as decimal text.
inline constexpr char kEventCode[] = "event_code";
inline constexpr char kEventInfo[] = "event_info";
inline constexpr char kType[] = "type";
// Empty in event records except for enter-room failed and succeed events whose stamp is later than
// a recorded start. Those hold the difference of the two stamps, cut to 32 signed bits.
inline constexpr char kDuration[] = "duration";

// Keys of the vocabulary that no component enters or reads.
inline constexpr char kIpad[] = "ipad";
inline constexpr char kPcApp[] = "pc_app";
inline constexpr char kF[] = "f";
inline constexpr char kP[] = "p";
inline constexpr char kS[] = "s";
inline constexpr char kT[] = "t";
inline constexpr char kR[] = "r";
inline constexpr char kSig[] = "sig";
inline constexpr char kSigEp[] = "sig_ep";
inline constexpr char kSigFp[] = "sig_fp";
inline constexpr char kSigId[] = "sig_id";
inline constexpr char kSigLp[] = "sig_lp";
inline constexpr char kSigName[] = "sig_name";
inline constexpr char kSigSr[] = "sig_sr";
inline constexpr char kSigTime[] = "sig_time";
inline constexpr char kSigTy[] = "sig_ty";
inline constexpr char kTy[] = "ty";
inline constexpr char kOnline[] = "online";
inline constexpr char kReplay[] = "replay";
inline constexpr char kDvfs[] = "dvfs";
inline constexpr char kUvfs[] = "uvfs";
inline constexpr char kRecordAv[] = "record_av";
inline constexpr char kRecordSign[] = "record_sign";

// Classroom events.
inline constexpr char kEventClassroomEnterroomConnectRoomConnectFailed[] =
    "classroom_enterroom_connectRoom_connectFailed";
inline constexpr char kEventClassroomEnterroomConnectRoomConnectSucceed[] =
    "classroom_enterroom_connectRoom_connectSucceed";
inline constexpr char kEventClassroomEnterroomConnectRoomDisconnected[] =
    "classroom_enterroom_connectRoom_disconnected";
inline constexpr char kEventClassroomEnterroomConnectRoomStart[] =
    "classroom_enterroom_connectRoom_start";
// Together with the succeed event, the only events that get a duration, and only after a start
// with an earlier stamp.
inline constexpr char kEventClassroomEnterroomEnterroomFailed[] =
    "classroom_enterroom_enterroom_failed";
// The one event that starts a new attempt in QoeFlowManager. It reseeds the generator, draws a new
// trace id, pushes it to the collect pool and records the start stamp; its own record has an empty
// duration.
inline constexpr char kEventClassroomEnterroomEnterroomStart[] =
    "classroom_enterroom_enterroom_start";
inline constexpr char kEventClassroomEnterroomEnterroomSucceed[] =
    "classroom_enterroom_enterroom_succeed";
inline constexpr char kEventClassroomEnterroomInvokerRequestInvokerFailed[] =
    "classroom_enterroom_invoker_requestInvokerFailed";
inline constexpr char kEventClassroomEnterroomInvokerRequestInvokerSucceed[] =
    "classroom_enterroom_invoker_requestInvokerSucceed";
inline constexpr char kEventClassroomEnterroomInvokerStartRequestInvoker[] =
    "classroom_enterroom_invoker_startRequestInvoker";
inline constexpr char kEventClassroomEnterroomSignalConnectFailed[] =
    "classroom_enterroom_signal_connectFailed";
inline constexpr char kEventClassroomEnterroomSignalConnectStart[] =
    "classroom_enterroom_signal_connectStart";
inline constexpr char kEventClassroomEnterroomSignalConnectSucceed[] =
    "classroom_enterroom_signal_connectSucceed";
inline constexpr char kEventClassroomEnterroomSignalReconnect[] =
    "classroom_enterroom_signal_reconnect";
// Unlike their neighbours, these short names carry no classroom prefix, but kClassroomEvents lists
// them as well.
inline constexpr char kEventConnectroom[] = "connectroom";
inline constexpr char kEventInvoker[] = "invoker";
inline constexpr char kEventNettest[] = "nettest";
inline constexpr char kEventSignal[] = "signal";
inline constexpr char kEventWebserver[] = "webserver";
inline constexpr char kEventClassroomEnterroomTestServerIPStart[] =
    "classroom_enterroom_testServerIP_start";
inline constexpr char kEventClassroomEnterroomTestServerIPTestFailed[] =
    "classroom_enterroom_testServerIP_testFailed";
inline constexpr char kEventClassroomEnterroomTestServerIPAllTestFailed[] =
    "classroom_enterroom_testServerIP_all_testFailed";
inline constexpr char kEventClassroomEnterroomTestServerIPTestSucceed[] =
    "classroom_enterroom_testServerIP_testSucceed";
inline constexpr char kEventClassroomEnterroomWebserverRequestWebserverFailed[] =
    "classroom_enterroom_webserver_requestWebserverFailed";
inline constexpr char kEventClassroomEnterroomWebserverRequestWebserverFailedTry[] =
    "classroom_enterroom_webserver_requestWebserverFailed_try";
inline constexpr char kEventClassroomEnterroomWebserverRequestWebserverSucceed[] =
    "classroom_enterroom_webserver_requestWebserverSucceed";
inline constexpr char kEventClassroomEnterroomWebserverStartRequestWebserver[] =
    "classroom_enterroom_webserver_startRequestWebserver";
inline constexpr char kEventClassroomExitroomExitroomExit[] = "classroom_exitroom_exitroom_exit";
inline constexpr char kEventClassroomExitroomExitroomExitFinished[] =
    "classroom_exitroom_exitroom_exit_finished";
inline constexpr char kEventClassroomExitroomExitroomExitReason[] =
    "classroom_exitroom_exitroom_exitReason";
inline constexpr char kEventClassroomVideoCameraStartOpenCamera[] =
    "classroom_video_camera_startOpenCamera";
inline constexpr char kEventClassroomVideoCameraOpenFailed[] = "classroom_video_camera_openFailed";
inline constexpr char kEventClassroomVideoCameraOpenSucceed[] =
    "classroom_video_camera_openSucceed";
inline constexpr char kEventClassroomVideoCameraStop[] = "classroom_video_camera_stop";
inline constexpr char kEventClassroomVideoCameraStopFailed[] = "classroom_video_camera_stopFailed";
inline constexpr char kEventClassroomVideoCameraStopped[] = "classroom_video_camera_stopped";
inline constexpr char kEventClassroomRemoteUserOffline[] = "classroom_remote_user_offline";
inline constexpr char kEventClassroomRemoteUserOnline[] = "classroom_remote_user_online";
inline constexpr char kEventClassroomRemoteVideoCameraStartOpenCamera[] =
    "classroom_remote_video_camera_startOpenCamera";
inline constexpr char kEventClassroomRemoteVideoCameraOpenFailed[] =
    "classroom_remote_video_camera_openFailed";
inline constexpr char kEventClassroomRemoteVideoCameraOpenSucceed[] =
    "classroom_remote_video_camera_openSucceed";
inline constexpr char kEventClassroomRemoteVideoCameraStop[] = "classroom_remote_video_camera_stop";
inline constexpr char kEventClassroomRemoteVideoCameraStopFailed[] =
    "classroom_remote_video_camera_stopFailed";
inline constexpr char kEventClassroomRemoteVideoCameraStopped[] =
    "classroom_remote_video_camera_stopped";
// Holds pointers to the arrays above, in the order written. An entry matches the named constant by
// address as well as by text, because inline variables share one object.
inline constexpr const char* kClassroomEvents[] = {
    kEventClassroomEnterroomConnectRoomConnectFailed,
    kEventClassroomEnterroomConnectRoomConnectSucceed,
    kEventClassroomEnterroomConnectRoomDisconnected,
    kEventClassroomEnterroomConnectRoomStart,
    kEventClassroomEnterroomEnterroomFailed,
    kEventClassroomEnterroomEnterroomStart,
    kEventClassroomEnterroomEnterroomSucceed,
    kEventClassroomEnterroomInvokerRequestInvokerFailed,
    kEventClassroomEnterroomInvokerRequestInvokerSucceed,
    kEventClassroomEnterroomInvokerStartRequestInvoker,
    kEventClassroomEnterroomSignalConnectFailed,
    kEventClassroomEnterroomSignalConnectStart,
    kEventClassroomEnterroomSignalConnectSucceed,
    kEventClassroomEnterroomSignalReconnect,
    kEventConnectroom,
    kEventInvoker,
    kEventNettest,
    kEventSignal,
    kEventWebserver,
    kEventClassroomEnterroomTestServerIPStart,
    kEventClassroomEnterroomTestServerIPTestFailed,
    kEventClassroomEnterroomTestServerIPAllTestFailed,
    kEventClassroomEnterroomTestServerIPTestSucceed,
    kEventClassroomEnterroomWebserverRequestWebserverFailed,
    kEventClassroomEnterroomWebserverRequestWebserverFailedTry,
    kEventClassroomEnterroomWebserverRequestWebserverSucceed,
    kEventClassroomEnterroomWebserverStartRequestWebserver,
    kEventClassroomExitroomExitroomExit,
    kEventClassroomExitroomExitroomExitFinished,
    kEventClassroomExitroomExitroomExitReason,
    kEventClassroomVideoCameraStartOpenCamera,
    kEventClassroomVideoCameraOpenFailed,
    kEventClassroomVideoCameraOpenSucceed,
    kEventClassroomVideoCameraStop,
    kEventClassroomVideoCameraStopFailed,
    kEventClassroomVideoCameraStopped,
    kEventClassroomRemoteUserOffline,
    kEventClassroomRemoteUserOnline,
    kEventClassroomRemoteVideoCameraStartOpenCamera,
    kEventClassroomRemoteVideoCameraOpenFailed,
    kEventClassroomRemoteVideoCameraOpenSucceed,
    kEventClassroomRemoteVideoCameraStop,
    kEventClassroomRemoteVideoCameraStopFailed,
    kEventClassroomRemoteVideoCameraStopped,
};

// Vendor words and fixed values.
inline constexpr char kVendorAgora[] = "agora";
inline constexpr char kVendorDby[] = "dby";
// Gives supplier code 3 whatever the line code.
inline constexpr char kVendorTencent[] = "tencent";
inline constexpr char kVendorZm[] = "zm";
// Written under kSdkVersion in every event record.
inline constexpr char kSdkVersionValue[] = "3.0.2";
inline constexpr char kStyAv[] = "av";
// Written under kSty by every event record push.
inline constexpr char kStyEvent[] = "eve";
// The sample summaries put the same character between values as a literal ',', so changing this
// string does not change their series.
inline constexpr char kSeriesSeparator[] = ",";
inline constexpr char kBodyRecords[] = "records";
inline constexpr char kBodyValue[] = "value";

}  // namespace QoEKeyNames
}  // namespace qoe

#endif  // METRICS_QOE_KEY_NAMES_H_
