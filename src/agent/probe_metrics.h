#pragma once
// The probe figures of every target as Prometheus metric families, collected at scrape time from
// the targets themselves, so that a scrape and the JSON results of the same moment agree and
// nothing is counted twice. Labels are the target's `host:port` as given and its name, never a
// peer's address: the series a scrape can hold are bounded by the targets list.
//
// The probing thread swaps in a new list (a targets file re-read); a scrape in progress keeps the
// list it began with alive until it is done.

#include <memory>
#include <mutex>
#include <vector>

#include "agent/probe_target.h"
#include "prometheus/collectable.h"
#include "prometheus/metric_family.h"

namespace agent {

using TargetList = std::vector<std::shared_ptr<ProbeTarget>>;

class ProbeMetrics : public prometheus::Collectable {
 public:
  void SetTargets(std::shared_ptr<const TargetList> targets);
  std::vector<prometheus::MetricFamily> Collect() const override;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const TargetList> targets_ = std::make_shared<const TargetList>();
};

}  // namespace agent
