// Registry values named by one path text, and a few questions about the running system.
#pragma once

#include <string>

#include "platform/Registry.h"

// A registry path is an optional root name with "\", the key path, and after the last "\"
// the value name ("" is the key's default value).

// key = the path up to and including its last "\", value = the rest; without "\" the key is
// empty and the whole path is the value name.
void SplitRegistryPath(const std::string& path, std::string& key, std::string& value);
// When the upper-cased path begins with a root name ("HKEY_CLASSES_ROOT" ... "HKEY_DYN_DATA"),
// sets root to its handle and cuts the name and the one character after it from the path;
// otherwise both stay unchanged.
void ParseRootKeyName(std::string& path, HKEY& root);

// Root 0 takes the root from the path. The string value, or "" when the key cannot be opened
// or the value is missing; ERegistryException when the value is not a string.
std::string RegReadString(HKEY root, const std::string& path);
// Creates the key when missing; ERegistryException when the value cannot be written.
void RegWriteString(HKEY root, const std::string& path, const std::string& text);
// Deletes the value; a missing key is left missing.
void RegDeleteValueByPath(HKEY root, const std::string& path);

// The per-user configuration folder with a trailing "/"; "" when there is none.
std::string GetAppDataFolder();
// The variable's value, "" when it is not set.
std::string GetEnvVar(const std::string& name);
bool IsWindowsXP();
bool IsWindowsNT();
