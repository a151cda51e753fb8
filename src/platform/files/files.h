#pragma once
// Files and folders by name, and open files read and written at an offset. Names are UTF-8 inside the
// program; each backend hands them to its system in the system's own form (files.cpp: POSIX;
// files_win.cpp: UTF-16 at every Windows call, names past MAX_PATH as extended-length paths). The path
// rules are the platform's: on Linux "/" separates folders and names compare case-sensitively; on
// Windows "\", "/" and the drive's ":" do, and names compare without regard to case.
//
// This folder also holds the program's folders (folders.h, appdir.h) and the multimedia file I/O of
// WAV files (mmio.h, with RF64 past 4 GB in rf64.h), each with its POSIX and its Windows backend.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Whether anything (a file, a folder, a link) has that name.
bool FileExists(const std::string& name);
bool IsFile(const std::string& name);
bool IsDirectory(const std::string& name);
// The size of a file in bytes; -1 when there is none.
int64_t FileSize(const std::string& name);
// The bytes the current user may still write on the disk that holds the folder; -1 when it cannot be
// told (no such folder).
int64_t FreeSpace(const std::string& folder);
// Creates an empty file that must not exist yet; false when it exists or cannot be created.
bool CreateNewFile(const std::string& name);
bool RemoveFile(const std::string& name);
// Renames a file, replacing a file that has the new name.
bool RenameFile(const std::string& from, const std::string& to);
// Creates one folder; true when it was created or already exists as a folder.
bool CreateDir(const std::string& name);
// Whether the file can be started as a program.
bool IsProgramFile(const std::string& name);

// The folder separator the platform writes.
char PathDelimiter();
// The position of the last character that ends a name's folder part ("/"; on Windows "\", "/" or the
// drive's ":"), std::string::npos when there is none.
size_t LastDelimiter(const std::string& name);
// Whether a folder part (with its trailing separator) is a root folder that keeps its separator when
// the separator is cut off ("/"; on Windows "\", "C:\" and "\\", or the same with "/").
bool IsRootFolder(const std::string& folder);
// Whether a name stays where it points rather than below the records folder: an absolute path on
// Linux; on Windows a name of three characters or more whose second is ":" (a drive letter), or a
// network name that starts with "\\" (or "//").
bool StaysWhereTyped(const std::string& name);
// Whether the file system keeps a file under this name as it is written, rather than making it
// something else: always on Linux; on Windows not for a ":" other than a drive's (a stream of another
// file), a reserved device name (CON, NUL, COM1, ... with any extension) or an element that ends in a
// dot or a space (cut off by Windows) anywhere in the name.
bool KeepsNameAsWritten(const std::string& name);
// Whether two names name the same file by the platform's comparison of names.
bool SameFileName(const std::string& a, const std::string& b);

// An open file of the system, for the multimedia file I/O: read and written at an offset.
using NativeFile = intptr_t;
constexpr NativeFile NoFile = -1;
enum class FileAccess { Read, Write, ReadWrite };
// Opens a file, or creates it anew (truncating an existing one) when create is set; NoFile on failure.
NativeFile OpenNativeFile(const std::string& name, FileAccess access, bool create);
// Bytes read (fewer at the end of the file, 0 there), -1 when nothing could be read.
int64_t ReadAt(NativeFile file, void* buffer, int64_t count, int64_t offset);
// Writes all count bytes or fails with -1, errno telling why (ENOSPC: the disk is full).
int64_t WriteAt(NativeFile file, const void* buffer, int64_t count, int64_t offset);
// The size of the open file; -1 on failure.
int64_t SizeOf(NativeFile file);
bool TruncateAt(NativeFile file, int64_t size);
// Waits until what was written is on the disk.
bool FlushFile(NativeFile file);
bool CloseFile(NativeFile file);

} // namespace platform
