/*
 * Turns one path text into a root handle, a key and a value name, then reads, writes or deletes
 * that single registry value. The three operations take the same steps: resolve the path into
 * locals, create a TRegistry with the access they need, set the root, and only then open the key.
 * Nothing is kept between calls. The folder, environment and system queries do not touch the
 * registry.
 */
#include "base/qregistry.h"

#include "base/Paths.h"
#include "platform/SysUtils.h"
#include "platform/System.h"

#include <algorithm>

namespace {

struct TRootName {
  const char* Name;
  HKEY Root;
};

constexpr TRootName kRootNames[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},       {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},     {"HKEY_USERS", HKEY_USERS},
    {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA}, {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"HKEY_DYN_DATA", HKEY_DYN_DATA},
};

// Splits path into root, key and value name.
void ResolvePath(HKEY& root, const std::string& path, std::string& key, std::string& value) {
  std::string rest = path;
  // A root given by the caller wins; a root name in the path is then not cut and stays part of the
  // key.
  if (root == 0) ParseRootKeyName(rest, root);
  SplitRegistryPath(rest, key, value);
}

}  // namespace

void SplitRegistryPath(const std::string& path, std::string& key, std::string& value) {
  size_t last = path.rfind('\\');
  if (last == std::string::npos) {
    key.clear();
    value = path;
  } else {
    key = path.substr(0, last + 1);
    value = path.substr(last + 1);
  }
}

void ParseRootKeyName(std::string& path, HKEY& root) {
  std::string upper = UpperCase(path);
  for (const TRootName& r : kRootNames) {
    std::string_view name(r.Name);
    // No name in the table is a prefix of another, so at most one entry matches and their order
    // does not matter.
    if (upper.compare(0, name.size(), name) == 0) {
      root = r.Root;
      path.erase(0, std::min(path.size(), name.size() + 1));
      return;
    }
  }
}

std::string RegReadString(HKEY root, const std::string& path) {
  std::string key, value;
  ResolvePath(root, path, key, value);
  TRegistry reg(KEY_READ);
  reg.SetRootKey(root);
  if (!reg.OpenKeyReadOnly(key)) return "";
  return reg.ReadString(value);
}

void RegWriteString(HKEY root, const std::string& path, const std::string& text) {
  std::string key, value;
  ResolvePath(root, path, key, value);
  TRegistry reg(KEY_ALL_ACCESS);
  reg.SetRootKey(root);
  // Without a key, the write itself reports the failure.
  reg.OpenKey(key, true);
  reg.WriteString(value, text);
}

void RegDeleteValueByPath(HKEY root, const std::string& path) {
  std::string key, value;
  ResolvePath(root, path, key, value);
  TRegistry reg(KEY_ALL_ACCESS);
  reg.SetRootKey(root);
  // Passing false keeps a missing key from being created just to delete a value in it.
  if (reg.OpenKey(key, false)) reg.DeleteValue(value);
}

std::string GetAppDataFolder() {
  std::string folder = GetUserConfigFolder();
  // An empty folder is returned as it is, so callers can still recognise that there is none.
  return folder.empty() ? folder : AddBackslashAlt(folder);
}

std::string GetEnvVar(const std::string& name) { return GetEnvironmentVariable(name); }

bool IsWindowsXP() { return false; }

bool IsWindowsNT() { return true; }
