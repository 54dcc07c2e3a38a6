// Queries of the running system: the program, its arguments, the environment, folders and files.
// Paths use "/"; a path may be given with "\" separators, which are taken as "/".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Called by every main so that the program path and the arguments are known.
void SetProgramArguments(int argc, char** argv);
// Absolute path of the running executable.
std::string GetProgramPath();
// The arguments after the program name.
const std::vector<std::string>& GetProgramArguments();

// found is false (and the result empty) when the variable is not set.
std::string GetEnvironmentVariable(const std::string& name, bool* found = nullptr);

std::string GetCurrentDir();
bool SetCurrentDir(const std::string& path);

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), without a trailing "/".
std::string GetUserConfigFolder();
// The user's data folder ($XDG_DATA_HOME, else ~/.local/share), without a trailing "/".
std::string GetUserDataFolder();
// A private folder for temporary files of this process (created on first use, mode 0700).
std::string GetPrivateTempFolder();

bool FileExists(const std::string& path);       // a regular file (or a link to one)
bool DirectoryExists(const std::string& path);
bool IsRegularFile(const std::string& path);    // never blocks: FIFOs and devices are not
int64_t GetFileSize64(const std::string& path); // -1 when there is no such file
bool ForceDirectories(const std::string& path);
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);

// Directory search: the entries of a folder whose names match a pattern with "*" and "?"
// (case-insensitive, "*.*" matches every name), "." and ".." left out.
struct TSearchRec {
  std::string Name;
  int64_t Size = 0;
  bool Directory = false;
  int64_t ModifiedSeconds = 0;  // Unix time
};
std::vector<TSearchRec> FindFiles(const std::string& folder, const std::string& pattern);
bool MatchesMask(const std::string& name, const std::string& mask);
