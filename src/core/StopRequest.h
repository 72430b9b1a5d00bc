#pragma once

// The process's own stop request. A signal handler of the program (SIGINT, SIGTERM) counts it;
// any layer that waits on something outside reads it, so a wait on a silent server ends when
// the user asks the program to stop, without that layer knowing who handles the signal.

namespace veltrane {

// Counts one more request. Safe in a signal handler.
void RequestProcessStop() noexcept;
// 0: none; 1: asked once (finish what is in hand, briefly); 2 or more: asked again (end now).
int ProcessStopRequests() noexcept;
// For tests that send requests in turn.
void ClearProcessStopRequests() noexcept;

} // namespace veltrane
