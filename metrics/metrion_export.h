#ifndef METRICS_METRION_EXPORT_H_
#define METRICS_METRION_EXPORT_H_

// The library is built with hidden visibility; only what carries this mark is
// visible to a host.
#define METRION_EXPORT __attribute__((visibility("default")))

#endif  // METRICS_METRION_EXPORT_H_
