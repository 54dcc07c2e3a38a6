// A registry of keys and named values under seven root keys, kept in one store per process:
// by default a per-user text file (DefaultRegistryFilePath()), for tests an in-memory store.
// Key paths are "\" separated and case-insensitive (ASCII); a leading "\", a trailing "\" and
// empty parts are ignored, so paths always start at the root key. The empty value name is
// the key's default value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Classes.h"

using HKEY = uint32_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006u;

// Access masks; values can be written only through a key opened with KEY_SET_VALUE.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

enum class TRegDataType { rdUnknown, rdString, rdInteger };

class TRegistry : public TObject {
public:
  // The root key starts as HKEY_CURRENT_USER.
  explicit TRegistry(uint32_t access = KEY_ALL_ACCESS);
  ~TRegistry() override;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return rootKey_; }
  // Closes the current key.
  void SetRootKey(HKEY root);
  // The access that OpenKey opens keys with.
  uint32_t Access() const { return access_; }
  void SetAccess(uint32_t access) { access_ = access; }

  // Makes the key the current key, creating it (and its parents) when canCreate is set.
  // False when it is missing and not created, or the root key is not one of the seven.
  bool OpenKey(const std::string& key, bool canCreate);
  // Opens an existing key with KEY_READ (which also becomes Access).
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  bool HasCurrentKey() const { return open_; }
  // The current key's path as opened, without the root; "" when none is open.
  std::string CurrentPath() const;

  bool KeyExists(const std::string& key) const;
  // Deletes the key with all its subkeys and values; false when it is missing.
  bool DeleteKey(const std::string& key);
  // The subkeys of the current key, by name.
  bool HasSubKeys() const;
  void GetKeyNames(TStrings& strings) const;
  void GetValueNames(TStrings& strings) const;

  // Values of the current key.
  bool ValueExists(const std::string& name) const;
  TRegDataType GetDataType(const std::string& name) const;
  // "" for a missing value or when no key is open; ERegistryException
  // "Invalid data type for '%s'" when the value is not a string.
  std::string ReadString(const std::string& name) const;
  // ERegistryException "Failed to set data for '%s'" without an open key opened for writing,
  // or when the store cannot be written.
  void WriteString(const std::string& name, const std::string& value);
  // ERegistryException "Failed to get data for '%s'" for a missing value, "Invalid data type
  // for '%s'" for one that is not an integer.
  int32_t ReadInteger(const std::string& name) const;
  void WriteInteger(const std::string& name, int32_t value);
  // False when the value is missing or cannot be deleted.
  bool DeleteValue(const std::string& name);

  const char* ClassName() const override { return "TRegistry"; }

private:
  HKEY rootKey_ = HKEY_CURRENT_USER;
  uint32_t access_;
  bool open_ = false;
  HKEY openRoot_ = 0;
  uint32_t openAccess_ = 0;
  std::vector<std::string> openPath_;
};

// <user config folder>/Quorvane/Tessaly/registry.ini; "" when there is no config folder,
// in which case the default store lives in memory.
std::string DefaultRegistryFilePath();
// Switches the process to a fresh, empty store in memory (for tests).
void UseInMemoryRegistry();
// Switches the process to the store kept in this file (read when used, written after every
// change; its folder is created as needed).
void UseRegistryFile(const std::string& path);
