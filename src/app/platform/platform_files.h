#pragma once
// File operations whose form differs between Windows and POSIX.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane {

// Replaces `target` by a file holding exactly `bytes`, readable and writable by its owner only.
// The bytes go to a temporary file in the same folder, are flushed to disk, and only then is the
// temporary file renamed over `target`: an interrupted save leaves the old file as it was.
// Throws std::system_error naming the file and the cause; the temporary file is then removed.
void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// The platform's line ending ("\r\n" on Windows, "\n" elsewhere).
std::string_view platform_eol();

// The whole content of a file that a save may be replacing at this moment. On Windows the file is
// opened with every kind of sharing (a replace holds the old file open for deleting an instant),
// and an open or read that such a replace refuses is tried again briefly. Anything but a regular
// file (a pipe, a device) is refused without waiting for it.
// Throws std::system_error with the cause.
std::string read_file_shared(const std::filesystem::path& file);

#ifndef _WIN32
// open(2) for a file of the data folder, refusing anything but a regular file: -1 with errno
// EINVAL for a pipe, a device or a folder in its place. It never waits: a FIFO would block an
// open until another process opened its other end. O_CLOEXEC is added; the descriptor blocks as
// usual once open.
int open_regular_file(const std::filesystem::path& file, int flags, unsigned mode);
#endif

// Opens a file for appending in binary mode, creating it when missing; nullptr on failure. The
// file is made readable and writable by its owner only (POSIX mode 0600, on Windows an ACL for
// the current user alone), also when it existed with wider permissions; where they cannot be
// changed (another user's file) it is still opened. Another process may rename the file while it
// is open (the log's rotation): on Windows it is opened with FILE_SHARE_DELETE for that. Every
// write lands at the file's end, also beside another process's (O_APPEND; FILE_APPEND_DATA on
// Windows). A symbolic link or other reparse point in its place is not followed, nor is anything
// but a regular file (a pipe, a device) opened: nullptr.
std::FILE* open_for_append(const std::filesystem::path& file);

// True when `stream` is open on the file that `file` names now; false when that name has since
// been given to another file (or to none), as the log's rotation by another process does.
bool is_open_as(std::FILE* stream, const std::filesystem::path& file);

// The size of the open file, from its handle: another process's appends count as soon as they
// are written. 0 when it cannot be told.
std::uint64_t open_file_size(std::FILE* stream);

// True when users other than this one may read the file (its DACL on Windows, where the system
// and the administrators, who may read every file, do not count; the group's and others' mode
// bits elsewhere). False also when that cannot be told.
bool others_may_read(const std::filesystem::path& file);

}  // namespace orvane
