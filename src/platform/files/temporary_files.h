#pragma once
// The new files a save writes beside its target before renaming them over it (a settings file, a
// saved log, the link test's results): their names, and the clearing away of those that a copy
// of the program killed in mid-save left behind.

#include <sys/types.h>

#include <string>

namespace files {

// target + ".new" + the process id + "_" + the attempt: "SD.dat.new4711_0". No two copies of the
// program running at the same time make the same name.
std::string TemporaryName(const std::string& target, pid_t pid, int attempt);

// Removes each regular file of this user beside target whose name TemporaryName gives for target
// and whose writer is gone: no process has its id, or the one that has it is not a copy of this
// program (the id was given again after the writer died). The file of a copy that still runs may be
// its save in progress and stays, as does a file the check cannot be sure of and every file of any
// other name.
void RemoveStaleTemporaries(const std::string& target);

}  // namespace files
