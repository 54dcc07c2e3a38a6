// The file-kind sniffer: a small kind number and a sub-code from a file's size and first
// bytes, and the group-icon count of executables.
#pragma once

#include <cstdint>
#include <string>

// Kind numbers returned by DetectFileKind (3 and 24 are never returned).
inline constexpr int fkUnknown = 0;         // also a missing file, or 1 to 4 bytes
inline constexpr int fkIcon = 1;            // Sub: type word (0, 1, 2), or 4 single-image file
inline constexpr int fkExecutable = 2;      // Sub: 1 NE, 2 PE
inline constexpr int fkAniCursor = 4;       // RIFF "ACON"
inline constexpr int fkJpeg = 5;            // Sub: colour components, -1 when not found
inline constexpr int fkBmp = 6;
inline constexpr int fkGif = 7;
inline constexpr int fkPng = 8;
inline constexpr int fkPsd = 9;             // Sub: version (1)
inline constexpr int fkRiffPalette = 10;    // RIFF "PAL "
inline constexpr int fkIconCollection = 11; // "ICC0", version 1, "ICON"
inline constexpr int fkTga = 12;
inline constexpr int fkIconProject = 13;    // Sub: the has-hot-spots byte
inline constexpr int fkPcx = 14;
inline constexpr int fkTiff = 15;           // Sub: 42
inline constexpr int fkMacIcon = 16;        // icns, AppleDouble, MacBinary, resource fork
inline constexpr int fkArchive = 17;        // ZIP, or RAR other than version 4
inline constexpr int fkRar4 = 18;
inline constexpr int fkRes32 = 19;
inline constexpr int fkRes16 = 20;
inline constexpr int fkTooBig = 21;         // also Mac data without an icon tag
inline constexpr int fkEmpty = 22;
inline constexpr int fkCannotOpen = 23;
inline constexpr int fkJpegCmyk = 25;

// Files above these sizes sniff as fkTooBig.
inline constexpr int64_t SniffRiffMacLimit = 1048576;
inline constexpr int64_t SniffJpegIconLimit = 52428800;

// Never raises. Only regular files are opened: a folder sniffs as fkUnknown, a FIFO, device
// or socket as fkCannotOpen.
void DetectFileKind(const std::string& FileName, int& Kind, int& Sub);

// A short lower-case name of a kind ("ico", "cur", "bmp", ...), "unknown" for unused numbers.
const char* FileKindName(int Kind, int Sub = 0);

// Number of group-icon resources of an MZ file with a PE or NE header; -1 when the file is
// none, has no resource section or does not parse. Every offset is checked against the file.
int32_t CountExeGroupIcons(const std::string& FileName);
bool ExeHasGroupIcons(const std::string& FileName);
