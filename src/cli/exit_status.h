#pragma once
// pellow-cli's exit statuses, as its help and the README document them.

namespace cli {

enum class ExitStatus : int {
  kDone = 0,           // did what was asked
  kNothingCame = 1,    // timed out before --count was reached, or nothing came back
  kUsage = 2,          // bad usage, or input that cannot start (a reason on one line)
  kSocketFailure = 3,  // a socket call failed (the Winsock text on stderr)
  // The capture file or standard output could not be written (ENOSPC, EIO, EFBIG ...: the
  // reason on stderr); a reader of stdout that went away (`| head`) is no failure.
  kOutputFailed = 3,
  kLimitsMissed = 4,  // a link test outside the limits given
};

constexpr int ExitCode(ExitStatus status) { return static_cast<int>(status); }

}  // namespace cli
