// The kind of host the program runs in. The shell and the binding branch on it.
#pragma once

namespace orvane {

enum class HostKind {
  Mobile,   // inside the mobile host (another storage backend and sign-in)
  Desktop,  // inside the desktop host: the host's bridge is present
  Web,      // anywhere else
};

// This build is the desktop program (and its command-line companion): always Desktop.
constexpr HostKind hostKind() { return HostKind::Desktop; }

}  // namespace orvane
