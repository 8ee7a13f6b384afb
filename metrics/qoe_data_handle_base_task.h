#ifndef METRICS_QOE_DATA_HANDLE_BASE_TASK_H_
#define METRICS_QOE_DATA_HANDLE_BASE_TASK_H_

namespace qoe {

// Base of the periodic tasks that move data from a source pool to a target
// pool. Every task is owned through a shared pointer to its own class, so the
// destructor is not virtual (and not public).
template <typename Source, typename Target>
class QoEDataHandleBaseTask {
 public:
  virtual void start() {}
  virtual void stop() {}
  virtual void pause() {}
  virtual void resume() {}

 protected:
  QoEDataHandleBaseTask() = default;
  ~QoEDataHandleBaseTask() = default;
};

}  // namespace qoe

#endif  // METRICS_QOE_DATA_HANDLE_BASE_TASK_H_
