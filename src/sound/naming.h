#pragma once
// Output file names: the recording name typed (or not) by the user, one reserved file per recording
// device, and a free name for a merged or converted file. Names follow the platform's path rules
// (platform/files.h): "/" separates folders on Linux, "\", "/" and the drive's ":" on Windows.

#include <ctime>
#include <string>
#include <vector>

// Whether anything (a file, a folder, a link) has that name.
bool FileExists(const std::string& name);

// Everything up to and including the last separator; empty when there is none.
std::string ExtractFilePath(const std::string& name);
// The folder part, without a trailing separator (a root folder keeps it); empty when there is none.
std::string ExtractFileDir(const std::string& name);
// The tail of the last path element from its last dot on, or empty when that element has no dot.
std::string ExtractFileExt(const std::string& name);
// The name with its extension replaced by ext (appended when it has none).
std::string ChangeFileExt(const std::string& name, const std::string& ext);

// The recording name of the record start from the text of the file name box: the time "YYMMDD_hhnnss"
// when the text is empty, recordsDir in front of any name that does not stay where it is typed
// (platform::StaysWhereTyped), and ".wav" as the
// extension. now is the local time of the start.
std::string RecordingFileName(const std::string& text, const std::tm& now, const std::string& recordsDir);
// The current local time, for RecordingFileName.
std::tm LocalTimeNow();

// Whether a name can be a file's as it is written: UTF-8 (a text the window could not convert, such as
// a lone surrogate, is refused rather than changed), and a name the file system keeps as it is
// (platform::KeepsNameAsWritten: on Windows no ":" but a drive's, no reserved device names, no
// element that ends in a dot or a space).
bool IsValidFileName(const std::string& name);

// Reserves the file of one recording device by creating it empty: FileName itself when it is free and
// Numbered is false, else the first free of FileName with "_1.wav", "_2.wav", ... as extension.
// Empty when the name is not valid (IsValidFileName) or the file cannot be created. With Marks (a
// device whose channels go into files of their own) its files are the name with each mark before its
// extension, reserved in its place. A name is free when neither it nor its first split file ("-L")
// nor any of its files exists.
std::string DeviceFileName(const std::string& FileName, bool Numbered, const std::vector<std::string>& Marks = {});

// FileName when nothing has that name, else the first free name with a counter of at least three
// digits before the extension (rec.wav -> rec_001.wav; rec_007.wav -> rec_008.wav). Only looks.
std::string UniqueFileName(const std::string& FileName);
