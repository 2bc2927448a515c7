// What the host is built from: the interface-file table and the window icon compiled into the
// program, checked once at start-up.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "common/Result.h"
#include "host/InterfaceFiles.h"

namespace orvane {

struct CompiledContext {
  InterfaceFiles files;
  std::span<const unsigned char> iconRgba;  // 32 × 32 RGBA, see host/WindowIcon.h
};

// Builds the context from the generated tables. Fails when a table is unusable (no start page,
// a file that does not unpack, an icon of the wrong size): the build itself is broken then.
[[nodiscard]] Result<CompiledContext> buildCompiledContext();

// Runs `job` on a new thread with a stack of `stackBytes` and waits for it to end. Fails with the
// system's error text when the thread cannot be created; `job` has not run then.
[[nodiscard]] Status runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& job);

}  // namespace orvane
