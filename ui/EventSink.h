// Host → page events of the bridge.
#pragma once

#include <string>

#include "common/Json.h"

namespace orvane {

class EventSink {
 public:
  virtual ~EventSink() = default;

  // Delivers `payload` to every listener of `name` in the page, in emission order. Call on the
  // main thread. Fire and forget: an event emitted while no page is loaded is lost, and the page's
  // listeners cannot answer.
  virtual void emit(const std::string& name, const Json& payload) = 0;
};

}  // namespace orvane
