/*
 * Writes status lines straight to a descriptor, unbuffered, converting the system's texts first.
 */
#include "cli/status_output.h"

#include <unistd.h>

#include <cerrno>

#include "platform/text/ansi.h"

namespace cli {

void StatusOutput::Line(std::string_view utf8) const {
  std::string line(utf8);
  line += '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    // A write may take only part of the line, so the loop goes on from done; an interrupted one is
    // simply repeated.
    const ssize_t written = write(fd_, line.data() + done, line.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere to report that stderr failed
    done += static_cast<std::size_t>(written);
  }
}

void StatusOutput::SystemText(std::string_view ansi) const {
  std::string lines = text::AnsiToUtf8(ansi);
  for (char& c : lines) {
    if (c == '\r') c = '\n';
  }
  Line(lines);
}

}  // namespace cli
