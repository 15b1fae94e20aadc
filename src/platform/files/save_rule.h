#pragma once
// The rule every writer of the program follows before it writes a file (the settings files, a
// saved log, the link test's results, pellow-cli's capture file): no save follows a symbolic
// link that someone else may have planted.
//
// In a folder that a user other than this process's may write (another user's folder, one
// writable by its group or by everyone, such as a shared portable copy in a 1777 folder), a
// target that is a symbolic link is never followed: the save is refused and neither the link
// nor what it points at is touched. In folders only this user (or the administrator) may write,
// a link is followed as it always was, so that a settings file kept elsewhere through a link
// stays where it is.

#include <string>

#include "platform/result/result.h"

namespace files {

// The reason a refused save names after "Could Not Save PATH: ".
inline constexpr const char* kPlantedLinkReason = "a symbolic link in a folder others may write";
// The same for a writer that writes a file in place (pellow-cli's capture file) and finds a file
// of more than one name there: another name may be a link planted to a file elsewhere. (A save
// that replaces the file by a rename only replaces the name, and leaves the other file alone.)
inline constexpr const char* kPlantedHardLinkReason = "a hard link in a folder others may write";

// True when a user other than this process's effective one may write in folder: it is writable
// by its group or by everyone, or it belongs to another user who is not the administrator. A
// folder that cannot be examined counts as one others may write.
bool OthersMayWrite(const std::string& folder);

// The folder of a path: what comes before its last "/", "/" for the root, "." for a bare name.
std::string FolderOf(const std::string& path);

// The file a save to path writes: path itself when it is no symbolic link (or nothing is there
// yet), else what the chain of links names, each link followed only in a folder others may not
// write. Fails with kRefused, kPlantedLinkReason and ELOOP on a link in a folder others may
// write (or a chain of more than 40 links).
result::Result<std::string> SaveTarget(const std::string& path);

// The reason a failed save names after "Could Not Save PATH: ": the system's text for errno's
// value ("No space left on device"), or the refusal's own reason.
std::string FailureReason(const result::Failure& failure);

}  // namespace files
