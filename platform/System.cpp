/*
 * Answers questions about the process and the file system through POSIX calls and std::filesystem,
 * and reports failure by value: false, -1, an empty string or an empty list. Paths given by
 * callers go through Native before they reach the system, and the existence, type and size queries
 * share StatPath. The program name and arguments are process-wide state that SetProgramArguments
 * must fill before they are read. The private temporary folder is a second piece of shared state,
 * made on demand and removed when the process ends.
 */
#include "platform/System.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex argumentsMutex;
std::string programArgv0;
std::vector<std::string> programArguments;

// Turns "data\maps" into "data/maps". A backslash is legal in a POSIX file name, so a file whose
// real name holds one cannot be reached through a path converted here.
std::string Native(const std::string& path) {
  std::string s = path;
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Stops at one character, so "/" stays the root while "/a//" becomes "/a".
std::string WithoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string HomeFolder() {
  bool found = false;
  std::string home = GetEnvironmentVariable("HOME", &found);
  if (found && !home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return pw->pw_dir;
  return "/";
}

// $name when it holds an absolute path, else the home folder followed by fallback.
std::string XdgFolder(const char* name, const char* fallback) {
  bool found = false;
  std::string value = GetEnvironmentVariable(name, &found);
  // A relative value is ignored like an unset one, since it would change meaning with the current
  // folder.
  if (found && !value.empty() && value[0] == '/') return WithoutTrailingSlash(value);
  return WithoutTrailingSlash(HomeFolder()) + fallback;
}

// Follows symbolic links, so a link whose target is gone counts as absent. st is only filled when
// the result is true.
bool StatPath(const std::string& path, struct stat& st) {
  if (path.empty()) return false;
  return ::stat(Native(path).c_str(), &st) == 0;
}

// The private temporary folder; removed at exit by the process that made it.
struct TPrivateTemp {
  std::string path;
  pid_t owner = 0;
  // A forked child inherits a copy of this object. Comparing process ids keeps the child's exit
  // from deleting the folder its parent still uses. The error_code overload keeps a failed removal
  // from throwing out of a destructor.
  ~TPrivateTemp() {
    if (!path.empty() && owner == getpid()) {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  }
};

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void SetProgramArguments(int argc, char** argv) {
  std::lock_guard lock(argumentsMutex);
  programArgv0 = (argc > 0 && argv != nullptr && argv[0] != nullptr) ? argv[0] : "";
  programArguments.clear();
  for (int i = 1; i < argc && argv != nullptr; ++i)
    if (argv[i] != nullptr) programArguments.emplace_back(argv[i]);
}

std::string GetProgramPath() {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink neither terminates its result nor reports truncation, so a result that fills the
  // buffer may be cut off and is dropped in favour of argv[0].
  if (n > 0 && static_cast<size_t>(n) < buffer.size()) {
    buffer.resize(static_cast<size_t>(n));
    return buffer;
  }
  std::lock_guard lock(argumentsMutex);
  if (programArgv0.empty()) return std::string();
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(programArgv0, ec);
  return ec ? programArgv0 : p.lexically_normal().string();
}

const std::vector<std::string>& GetProgramArguments() { return programArguments; }

std::string GetEnvironmentVariable(const std::string& name, bool* found) {
  const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
  if (found != nullptr) *found = value != nullptr;
  return value != nullptr ? std::string(value) : std::string();
}

std::string GetCurrentDir() {
  std::string buffer(4096, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return buffer;
    }
    // ERANGE means the buffer is too small. It doubles from 4096 bytes up to 1 MiB; another error,
    // or a path too long even for that, gives an empty string.
    if (errno != ERANGE || buffer.size() >= (size_t{1} << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

bool SetCurrentDir(const std::string& path) {
  return !path.empty() && ::chdir(Native(path).c_str()) == 0;
}

std::string GetUserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::string GetUserDataFolder() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

std::string GetPrivateTempFolder() {
  static TPrivateTemp temp;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // The folder is reused while it exists. If something has removed it, a new one is made and takes
  // its place.
  if (!temp.path.empty() && DirectoryExists(temp.path)) return temp.path;
  bool found = false;
  std::string base = GetEnvironmentVariable("TMPDIR", &found);
  if (!found || base.empty() || base[0] != '/' || !DirectoryExists(base)) base = "/tmp";
  std::string pattern = WithoutTrailingSlash(base) + "/morvell-XXXXXX";
  // mkdtemp overwrites the X characters in place, so pattern must be a writable string and holds
  // the real name afterwards. On failure nothing is recorded and the next call tries again.
  if (::mkdtemp(pattern.data()) == nullptr) return std::string();
  temp.path = pattern;
  temp.owner = getpid();
  return temp.path;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return StatPath(path, st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return StatPath(path, st) && S_ISREG(st.st_mode);
}

int64_t GetFileSize64(const std::string& path) {
  struct stat st;
  if (!StatPath(path, st)) return -1;
  // Folders and other entries that exist but hold no file data count as empty.
  return S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::string p = Native(path);
  std::error_code ec;
  std::filesystem::create_directories(p, ec);
  // The outcome is judged by what exists now, not by ec, so a folder that was already there counts
  // as success.
  return DirectoryExists(p);
}

bool DeleteFile(const std::string& path) {
  struct stat st;
  std::string p = Native(path);
  // lstat looks at the link itself, so a link is deleted even when it points to a folder or to
  // nothing, and its target stays.
  if (p.empty() || ::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(p.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  return std::rename(Native(from).c_str(), Native(to).c_str()) == 0;
}

std::vector<TSearchRec> FindFiles(const std::string& folder, const std::string& pattern) {
  std::vector<TSearchRec> result;
  std::string dir = folder.empty() ? std::string(".") : Native(folder);
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), ::closedir);
  if (!handle) return result;
  if (dir.back() != '/') dir += '/';
  while (const dirent* entry = ::readdir(handle.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || !MatchesMask(name, pattern)) continue;
    TSearchRec rec;
    rec.Name = name;
    struct stat st;
    std::string full = dir + name;
    // lstat is the fallback for dangling links, which are still listed, with size 0. An entry for
    // which both calls fail keeps the default fields.
    if (::stat(full.c_str(), &st) == 0 || ::lstat(full.c_str(), &st) == 0) {
      rec.Directory = S_ISDIR(st.st_mode);
      rec.Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
      rec.ModifiedSeconds = static_cast<int64_t>(st.st_mtime);
    }
    result.push_back(std::move(rec));
  }
  // readdir gives no defined order. Names compare by bytes, so "Z" comes before "a".
  std::sort(result.begin(), result.end(),
            [](const TSearchRec& a, const TSearchRec& b) { return a.Name < b.Name; });
  return result;
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  if (mask == "*.*") return true;
  // Greedy match with back-tracking to the last "*".
  size_t n = 0, m = 0;
  size_t starMask = std::string::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || FoldCase(mask[m]) == FoldCase(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string::npos) {
      // Lets the last "*" swallow one more byte and retries the mask after it. For "abcb" against
      // "*b" the first "b" matches too early, so the star grows until the final "b" ends both
      // strings.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}
