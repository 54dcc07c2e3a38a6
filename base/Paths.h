// Path and file-name helpers. The separator is "/"; every helper also accepts "\". Drive
// ("X:" in front) and network ("\\" in front) rules apply only to paths that begin so; a lone
// letter is an ordinary name.
#pragma once

#include <cstdint>
#include <string>

// Separators and parts

// "" stays ""; a path ending in "/" or "\" (or a drive such as "C:") is unchanged; anything
// else gets "/".
std::string AddBackslash(const std::string& path);
std::string AddBackslashAlt(const std::string& path);
// The folder without its trailing separator; the root "/" and drive roots such as "C:/" keep
// theirs.
std::string FolderWithoutSlash(const std::string& path);
// Removes one trailing "/" or "\".
std::string RemoveTrailingSlash(const std::string& path);
// The root of the path's folder: "/" for ordinary paths, the first 3 characters of the folder
// part for drive and network paths ("C:" becomes "C:/").
std::string GetDriveRoot(const std::string& path);
// The text after the last "." in lower case; "" when a separator or the start comes first.
std::string GetFileExtLower(const std::string& name);
// The file name without its folder and without the extension GetFileExtLower sees.
std::string GetFileTitle(const std::string& path);
// ext with or without its dot; "", "." and "*" add nothing; no change when the name already
// has that extension (ignoring case). A trailing "." of the name is removed first.
std::string AppendFileExt(const std::string& name, const std::string& ext);

// Names that must not clash

// "aux", "con", "prn", "nul", "com1".."com9", "lpt1".."lpt9", ignoring case.
bool IsReservedDeviceName(const std::string& name);
// IsReservedDeviceName of the file name without its extension.
bool IsReservedFileName(const std::string& path);
// The path, or the first free name made by counting up the number at the end of its base name
// (pic.bmp, pic1.bmp, pic2.bmp, ...) while a file of that name exists or the base name is a
// reserved device name.
std::string MakeUniqueFileName(const std::string& path);
// A file name without characters that are unsafe in names ("_" in their place), never a device
// name and never empty.
std::string MakeSafeFileName(const std::string& name);

// Long names and folders (names are found as they are: there are no short names)

// The last component when the path exists, else "".
std::string GetLongNamePart(const std::string& path);
// The folder rebuilt component by component from what the directory search finds.
std::string GetLongFolderPath(const std::string& folder);
// Network paths unchanged; else the long folder followed by the long name (a missing file
// leaves only its folder).
std::string ExpandLongFileName(const std::string& path);
// The path or its nearest existing parent folder (at most 21 tries); "" when none is found.
std::string FindExistingFolder(const std::string& path);
// The folder of the executable, ending in "/".
std::string GetProgramFolder();
// The per-user data folder of the program, ending in "/" (created when missing).
std::string GetSystemFolder();
// The command-line arguments joined by single blanks.
std::string GetCommandLineText();
// Size of the file in bytes (saturated to the int32 range), -1 when there is none.
int32_t FileSizeOf(const std::string& path);
// 3 (fixed drive) when the root of the path exists, 1 (no root folder) otherwise.
int GetPathDriveType(const std::string& path);

// Paths stored relative to the program

// The bare file name when the path's folder is the program folder (case-sensitive), else the
// path unchanged.
std::string ShortenProgramPath(const std::string& path);
// "" stays ""; a leading ":" is dropped; a path with a folder part is returned as is; a bare
// name gets the program folder in front.
std::string ExpandProgramPath(const std::string& text);
