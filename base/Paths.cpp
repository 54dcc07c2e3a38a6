/*
 * Takes path strings apart and rebuilds them, with both "/" and "\" read as separators and "/"
 * written where one is added. Nearly everything rests on FolderPart, which returns a prefix of its
 * input, so folder and name put together give the same text again. Questions about the disk, the
 * current folder and the program's own path go to the platform layer. No state is kept between
 * calls.
 */
#include "base/Paths.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "base/StrUtils.h"
#include "platform/SysUtils.h"
#include "platform/System.h"

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "X:" in front.
bool HasDrivePrefix(const std::string& s) { return s.size() >= 2 && IsLetter(s[0]) && s[1] == ':'; }

// "\\" in front.
bool IsNetworkPath(const std::string& s) { return s.size() >= 2 && s[0] == '\\' && s[1] == '\\'; }

size_t LastSep(const std::string& s) { return s.find_last_of("/\\"); }

// Up to and including the last separator (or the drive's colon); "" when there is none.
std::string FolderPart(const std::string& s) {
  // "a/b.txt" gives "a/", "C:x" gives "C:" and "x" gives "".
  size_t p = LastSep(s);
  if (p != std::string::npos) return s.substr(0, p + 1);
  return HasDrivePrefix(s) ? s.substr(0, 2) : std::string();
}

std::string NamePart(const std::string& s) { return s.substr(FolderPart(s).size()); }

// Anything at that path, file or folder.
bool PathExists(const std::string& path) { return GetFileSize64(path) >= 0; }

bool IsDeviceWord(const std::string& lower) {
  return lower == "aux" || lower == "con" || lower == "prn" || lower == "nul";
}

bool IsNumberedDevice(const std::string& lower) {
  // The length test comes first so that lower[3] exists; it also keeps "com10" from matching.
  return lower.size() == 4 && (lower.compare(0, 3, "com") == 0 || lower.compare(0, 3, "lpt") == 0) &&
         lower[3] >= '1' && lower[3] <= '9';
}

}  // namespace

std::string AddBackslash(const std::string& path) {
  if (path.empty() || IsSep(path.back())) return path;
  // "C:" means the current folder of that drive, which "C:/" would change. "ab:" has no drive
  // letter in front and still gets its "/".
  if (path.back() == ':' && HasDrivePrefix(path)) return path;
  return path + "/";
}

std::string AddBackslashAlt(const std::string& path) { return AddBackslash(path); }

std::string FolderWithoutSlash(const std::string& path) {
  std::string r = AddBackslash(path);
  // The length of the part that must survive: 3 for "C:/", 1 for "/". A bare "C:" has only 2
  // characters and so stays whole.
  size_t root = (HasDrivePrefix(r) || IsNetworkPath(r)) ? 3 : 1;
  if (r.size() > root) r.pop_back();
  return r;
}

std::string RemoveTrailingSlash(const std::string& path) {
  if (!path.empty() && IsSep(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

std::string GetDriveRoot(const std::string& path) {
  std::string folder = FolderPart(path);
  if (folder.empty()) folder = GetCurrentDir();
  if (HasDrivePrefix(folder)) {
    if (folder.size() == 2) folder += "/";
    return folder.substr(0, 3);
  }
  if (IsNetworkPath(folder)) return folder.substr(0, 3);
  // Relative paths lie below the current folder, whose root is "/".
  return "/";
}

std::string GetFileExtLower(const std::string& name) {
  // The index is unsigned, so it is tested before it is decremented; the body sees size-1 down to
  // 0. For "a.b/c" the "/" is met first and there is no extension.
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == '.') return LowerCase(name.substr(i + 1));
    if (IsSep(name[i])) break;
  }
  return std::string();
}

std::string GetFileTitle(const std::string& path) {
  const std::string name = NamePart(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string AppendFileExt(const std::string& name, const std::string& ext) {
  std::string n = name;
  // Both dots are dropped before one is put back, so "pic." with ".bmp" gives "pic.bmp".
  if (!n.empty() && n.back() == '.') n.pop_back();
  std::string e = ext;
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  if (e.empty() || e == "*" || SameText(GetFileExtLower(n), e)) return n;
  return n + "." + e;
}

bool IsReservedDeviceName(const std::string& name) {
  std::string lower = LowerCase(name);
  return IsDeviceWord(lower) || IsNumberedDevice(lower);
}

bool IsReservedFileName(const std::string& path) {
  std::string name = NamePart(path);
  size_t dot = name.rfind('.');
  return IsReservedDeviceName(dot == std::string::npos ? name : name.substr(0, dot));
}

std::string MakeUniqueFileName(const std::string& path) {
  std::string folder = FolderPart(path);
  std::string name = path.substr(folder.size());
  size_t dot = name.rfind('.');
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  std::string result = path;
  // Only the base changes from round to round. "com9.txt" becomes "com10.txt", which is no longer
  // a device name, and "aux.txt" becomes "aux1.txt".
  while (FileExists(result) || IsReservedDeviceName(base)) {
    base = IncrementTrailingNumber(base);
    result = folder + base + ext;
  }
  return result;
}

std::string MakeSafeFileName(const std::string& name) {
  std::string s = name;
  std::string lower = LowerCase(s);
  if (IsDeviceWord(lower) || lower == "com" || lower == "lpt" || IsNumberedDevice(lower)) s += "_";
  // Without the cast, bytes from 128 up would be negative where char is signed and would count as
  // control characters. The dot is replaced too, so "a.bmp" becomes "a_bmp"; pass the name without
  // its extension.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || std::strchr("\"*,./:<>?\\", c) != nullptr) c = '_';
  s = Trim(s);
  return s.empty() ? std::string("_") : s;
}

std::string GetLongNamePart(const std::string& path) {
  std::string name = NamePart(path);
  return !name.empty() && PathExists(path) ? name : std::string();
}

std::string GetLongFolderPath(const std::string& folder) {
  std::string result;
  std::string s = folder;
  // Works from the right: "C:/a/" first yields "/", then "/a/", and the remaining "C:" goes in
  // front. Each round shortens s, so the loop ends.
  for (size_t p = LastSep(s); p != std::string::npos; p = LastSep(s)) {
    result = "/" + GetLongNamePart(s) + result;
    s.resize(p);
  }
  return s + result;
}

std::string ExpandLongFileName(const std::string& path) {
  if (IsNetworkPath(path)) return path;
  return GetLongFolderPath(FolderPart(path)) + GetLongNamePart(path);
}

std::string FindExistingFolder(const std::string& path) {
  std::string s = FolderWithoutSlash(path);
  for (int attempt = 0; attempt < 21; ++attempt) {
    if (!s.empty() && DirectoryExists(s)) return s;
    // An empty text or a root has no parent left to try. A bare "C:" is its own folder part, so
    // there the attempt limit ends the loop.
    if (s.empty() || IsSep(s.back())) break;
    s = FolderWithoutSlash(FolderPart(s));
  }
  return std::string();
}

std::string GetProgramFolder() { return FolderPart(GetProgramPath()); }

std::string GetSystemFolder() {
  std::string folder = AddBackslash(GetUserDataFolder() + "/Quorvane/Tessaly");
  ForceDirectories(folder);
  return folder;
}

std::string GetCommandLineText() {
  const std::vector<std::string>& args = GetProgramArguments();
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ' ';
    text += args[i];
  }
  return text;
}

int32_t FileSizeOf(const std::string& path) {
  int64_t size = GetFileSize64(path);
  if (size < 0) return -1;
  // Clamping before the cast keeps a 3 GB file from showing up as a negative size.
  return static_cast<int32_t>(std::min<int64_t>(size, std::numeric_limits<int32_t>::max()));
}

int GetPathDriveType(const std::string& path) { return DirectoryExists(GetDriveRoot(path)) ? 3 : 1; }

std::string ShortenProgramPath(const std::string& path) {
  std::string folder = FolderPart(path);
  if (folder == GetProgramFolder()) return path.substr(folder.size());
  return path;
}

std::string ExpandProgramPath(const std::string& text) {
  if (text.empty()) return text;
  // The colon lets a bare name avoid the program folder: ":x.ini" gives "x.ini", while "x.ini"
  // gets the folder in front.
  if (text[0] == ':') return text.substr(1);
  if (!FolderPart(text).empty()) return text;
  return GetProgramFolder() + text;
}
