/*
 * Holds the registry as a tree of nodes and mirrors it in a text file. TRegistry objects store
 * just a root, a path and an access mask, so each operation takes the mutex, has Store() reload
 * the tree if the file has changed, and looks its node up again. Changes are made in the tree
 * first and then written out whole by Commit. Node pointers last until the next Refresh or Commit,
 * because a reload discards the tree. The mutex is not recursive, so a method that holds it must
 * not call another one that locks.
 */
#include "platform/Registry.h"

#include "platform/HexEscape.h"
#include "platform/IniFiles.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "platform/System.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

// Store file format, one item a line:
//   [HKEY_CURRENT_USER\Software\Key]   a key (headers of keys without values keep empty keys)
//   @="text"                           the key's default value, a string
//   "Name"="text"                      a string value
//   "Name"=int:-42                     an integer value
// Inside names and texts the bytes below 0x20, 0x7F, "%" and the double quote are written
// as %HH. Lines that do not parse are skipped.

namespace {

// Limit in bytes, 16,777,216, handed to LoadWholeFile when the store file is read.
constexpr int64_t kMaxStoreFileSize = 16 * 1024 * 1024;

// The order must follow the HKEY constants, since a name's index is root - HKEY_CLASSES_ROOT:
// 0x80000001 gives index 1, HKEY_CURRENT_USER. ParseHeader and Serialize both rely on this.
const char* const kRootNames[] = {"HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",
                                  "HKEY_LOCAL_MACHINE",    "HKEY_USERS",
                                  "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG",
                                  "HKEY_DYN_DATA"};
constexpr int kRootCount = 7;

// Relies on the root constants being consecutive. The value 0, used for "no root", is rejected.
bool ValidRoot(HKEY root) { return root >= HKEY_CLASSES_ROOT && root <= HKEY_DYN_DATA; }

// Type tells which of Text and Number counts; the other keeps its default. An empty Name marks the
// key's default value.
struct TRegValue {
  std::string Name;
  TRegDataType Type = TRegDataType::rdString;
  std::string Text;
  int32_t Number = 0;
};

struct TRegNode {
  // The spelling from when the node was created; lookups use the map key instead.
  std::string Name;
  // Keyed by the upper-cased name, so enumeration is in case-insensitive order.
  std::map<std::string, TRegNode> SubKeys;
  std::map<std::string, TRegValue> Values;
};

// Cuts a path at backslashes and drops empty parts: "\Software\\App\" becomes {"Software", "App"}.
// An empty path gives an empty list, which Find resolves to the root node itself.
std::vector<std::string> SplitKeyPath(const std::string& key) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= key.size()) {
    size_t end = key.find('\\', pos);
    if (end == std::string::npos) end = key.size();
    if (end > pos) parts.push_back(key.substr(pos, end - pos));
    // When the last part ends at key.size(), this moves pos one past it and so ends the loop.
    pos = end + 1;
  }
  return parts;
}

// Because "%" and the quote are encoded too, the next quote in a line is sure to be the closing
// one, and Unescape can restore the text: 50% is written as 50%25.
std::string Escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // With a signed char, bytes from 0x80 up would compare as negative, fall below 0x20 and be
    // escaped; the cast lets UTF-8 text through unchanged.
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '%' || c == '"')
      out += "%" + IntToHex(b, 2);
    else
      out += c;
  }
  return out;
}

bool Unescape(std::string_view s, std::string& out) { return DecodeHexEscapes(s, '%', out); }

// Reads a quoted text starting at pos (which holds the opening quote); pos ends after the
// closing quote.
bool ReadQuoted(std::string_view line, size_t& pos, std::string& out) {
  // On failure pos stays where it was, and the callers drop the line.
  if (pos >= line.size() || line[pos] != '"') return false;
  size_t close = line.find('"', pos + 1);
  if (close == std::string_view::npos) return false;
  if (!Unescape(line.substr(pos + 1, close - pos - 1), out)) return false;
  pos = close + 1;
  return true;
}

class TRegistryStore {
public:
  // An empty path makes a store that lives in memory: Refresh and Commit then return true without
  // touching a file.
  explicit TRegistryStore(std::string path) : path_(std::move(path)) {}

  // Brings the tree up to date with the file; false when the file exists but cannot be read
  // (the tree is then empty and nothing may be written).
  bool Refresh() {
    if (path_.empty()) return true;
    // The signature is taken before the file is read. If the file is changed in between, the next
    // Refresh sees a different signature and loads it again.
    struct stat st {};
    bool exists = ::stat(path_.c_str(), &st) == 0;
    TSignature sig;
    if (exists) sig = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec,
                       st.st_mtim.tv_nsec};
    if (loaded_ && sig == signature_) return !broken_;
    roots_.clear();
    broken_ = false;
    std::string bytes;
    TFileLoadResult r = LoadWholeFile(path_, kMaxStoreFileSize, bytes);
    // Failed alone blocks writing. Any other result except Loaded leaves an empty tree that may be
    // saved.
    if (r == TFileLoadResult::Failed) broken_ = true;
    else if (r == TFileLoadResult::Loaded) Parse(bytes);
    // Remembered after a failed load as well, so the same file is not read again until its
    // signature changes.
    signature_ = sig;
    loaded_ = true;
    return !broken_;
  }

  // Adds an empty root node on first use. This leaves no trace in the file, since WriteNode skips
  // the header of a root without values.
  TRegNode* Root(HKEY root) { return ValidRoot(root) ? &roots_[root] : nullptr; }

  // Walks down one part at a time and gives null at the first missing one. Unlike Create it adds
  // no subkeys, so a lookup needs no Commit.
  TRegNode* Find(HKEY root, const std::vector<std::string>& path) {
    TRegNode* node = Root(root);
    for (size_t i = 0; node && i < path.size(); ++i) {
      auto it = node->SubKeys.find(UpperCase(path[i]));
      node = it == node->SubKeys.end() ? nullptr : &it->second;
    }
    return node;
  }

  // Adds the missing parts of the path. Parts that exist keep their spelling, and created is set
  // if at least one was added, which tells OpenKey that there is something to save.
  TRegNode* Create(HKEY root, const std::vector<std::string>& path, bool& created) {
    created = false;
    TRegNode* node = Root(root);
    for (size_t i = 0; node && i < path.size(); ++i) {
      auto [it, added] = node->SubKeys.try_emplace(UpperCase(path[i]));
      if (added) {
        it->second.Name = path[i];
        created = true;
      }
      node = &it->second;
    }
    return node;
  }

  // Writes the tree after a change; on failure the next Refresh goes back to the file.
  bool Commit() {
    if (path_.empty()) return true;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    // The error code is not examined here: without the folder the save below cannot create its
    // temporary file and reports the failure.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    bool ok = SaveFileReplacing(path_, Serialize());
    // Forces a reload. After a good save this reads back what was written and records the new
    // signature; after a failed one it makes the next Refresh drop the unsaved change.
    loaded_ = false;
    return ok && Refresh();
  }

  // Keeps a file that could not be read from being overwritten with the empty tree that stands in
  // for it.
  bool Writable() const { return path_.empty() || !broken_; }

private:
  // Identifies one state of the file without reading it. Device and inode are included because a
  // save puts a new file in place of the old one, which may have the same size and time.
  struct TSignature {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    time_t Seconds = 0;
    long Nanoseconds = 0;
    bool operator==(const TSignature&) const = default;
  };

  void Parse(const std::string& bytes) {
    // The key that value lines belong to. A header that does not parse sets it to null, so the
    // values below it are skipped rather than added to the key before.
    TRegNode* current = nullptr;
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t end = bytes.find('\n', pos);
      if (end == std::string::npos) end = bytes.size();
      // Trimming also removes the carriage return of files with CRLF line ends. Spaces inside
      // quoted text are not affected.
      std::string line = Trim(std::string_view(bytes).substr(pos, end - pos));
      pos = end + 1;
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[') {
        current = ParseHeader(line);
      } else if (current) {
        ParseValue(line, *current);
      }
    }
  }

  TRegNode* ParseHeader(const std::string& line) {
    // The last "]" closes the header, so a key name may contain that character: "[HKEY_USERS\a]b]"
    // names the key "a]b".
    size_t close = line.rfind(']');
    if (close == std::string::npos || close == 0) return nullptr;
    std::string path;
    if (!Unescape(std::string_view(line).substr(1, close - 1), path)) return nullptr;
    std::vector<std::string> parts = SplitKeyPath(path);
    if (parts.empty()) return nullptr;
    HKEY root = 0;
    for (int i = 0; i < kRootCount; ++i)
      if (SameText(parts[0], kRootNames[i])) root = HKEY_CLASSES_ROOT + static_cast<HKEY>(i);
    if (!root) return nullptr;
    // What is left is the path below the root. For a header that names just a root it is empty,
    // and Create returns the root node.
    parts.erase(parts.begin());
    bool created = false;
    return Create(root, parts, created);
  }

  // Reads one value line and adds nothing unless it parses. For "Name"=int:-42, ReadQuoted leaves
  // pos at 6, on the "="; the type is tested at 7 and the number starts at 11.
  static void ParseValue(const std::string& line, TRegNode& node) {
    TRegValue value;
    size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (!ReadQuoted(line, pos, value.Name)) {
      return;
    }
    if (pos >= line.size() || line[pos] != '=') return;
    ++pos;
    if (line.compare(pos, 4, "int:") == 0) {
      if (!TryStrToInt(line.substr(pos + 4), value.Number)) return;
      value.Type = TRegDataType::rdInteger;
    } else {
      // The closing quote must end the line; text after it makes the line invalid.
      if (!ReadQuoted(line, pos, value.Text) || pos != line.size()) return;
      value.Type = TRegDataType::rdString;
    }
    std::string key = UpperCase(value.Name);
    // try_emplace leaves an existing entry alone, so of several lines with the same name, ignoring
    // case, the first one counts.
    node.Values.try_emplace(key, std::move(value));
  }

  // Writes the node's header and values, then its subkeys by recursion, each under its full path.
  // That makes every section independent of the ones before it when it is read back.
  static void WriteNode(std::string& out, const std::string& path, const TRegNode& node,
                        bool isRoot) {
    if (!isRoot || !node.Values.empty()) {
      out += "[" + Escape(path) + "]\n";
      for (const auto& [key, v] : node.Values) {
        out += v.Name.empty() ? std::string("@") : "\"" + Escape(v.Name) + "\"";
        if (v.Type == TRegDataType::rdInteger)
          out += "=int:" + IntToStr(v.Number) + "\n";
        else
          out += "=\"" + Escape(v.Text) + "\"\n";
      }
    }
    for (const auto& [key, sub] : node.SubKeys) WriteNode(out, path + "\\" + sub.Name, sub, false);
  }

  std::string Serialize() const {
    // Parse skips this line because it starts with ";".
    std::string out = "; Tessaly registry store\n";
    for (const auto& [root, node] : roots_)
      WriteNode(out, kRootNames[root - HKEY_CLASSES_ROOT], node, true);
    return out;
  }

  std::string path_;
  // The map nodes stay in place when others are added, so Find and Create can hand out pointers
  // into the tree.
  std::map<HKEY, TRegNode> roots_;
  bool loaded_ = false;
  bool broken_ = false;
  TSignature signature_;
};

// Being a local static, the mutex is built on first use, so other static objects may use the
// registry while the program starts.
std::mutex& StoreMutex() {
  static std::mutex m;
  return m;
}

std::unique_ptr<TRegistryStore>& StoreSlot() {
  static std::unique_ptr<TRegistryStore> store;
  return store;
}

// The process's store, brought up to date; the caller holds the mutex.
TRegistryStore& Store() {
  std::unique_ptr<TRegistryStore>& slot = StoreSlot();
  // The default file is chosen on first use, unless UseInMemoryRegistry or UseRegistryFile has
  // filled the slot before.
  if (!slot) slot = std::make_unique<TRegistryStore>(DefaultRegistryFilePath());
  // The result is not needed here: after a failed load readers find an empty tree, and code that
  // changes the store asks Writable().
  slot->Refresh();
  return *slot;
}

[[noreturn]] void RaiseRegistry(const char* fmt, const std::string& name) {
  throw ERegistryException(Format(fmt, name));
}

constexpr const char* kGetDataFailed = "Failed to get data for '%s'";
constexpr const char* kSetDataFailed = "Failed to set data for '%s'";
constexpr const char* kInvalidType = "Invalid data type for '%s'";

}  // namespace

std::string DefaultRegistryFilePath() {
  std::string folder = GetUserConfigFolder();
  return folder.empty() ? std::string() : folder + "/Quorvane/Tessaly/registry.ini";
}

// Open TRegistry objects carry on with the new store, because they hold a path and not a node.
// Their keys count as gone until they exist there.
void UseInMemoryRegistry() {
  std::lock_guard lock(StoreMutex());
  StoreSlot() = std::make_unique<TRegistryStore>(std::string());
}

void UseRegistryFile(const std::string& path) {
  std::lock_guard lock(StoreMutex());
  StoreSlot() = std::make_unique<TRegistryStore>(path);
}

TRegistry::TRegistry(uint32_t access) : access_(access) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  rootKey_ = root;
}

// On failure the key that was open before stays open, since CloseKey runs after the new key has
// been found or created and saved.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  std::vector<std::string> path = SplitKeyPath(key);
  if (!ValidRoot(rootKey_)) return false;
  std::lock_guard lock(StoreMutex());
  TRegistryStore& store = Store();
  if (!store.Find(rootKey_, path)) {
    if (!canCreate || !store.Writable()) return false;
    bool created = false;
    store.Create(rootKey_, path, created);
    if (created && !store.Commit()) return false;
  }
  CloseKey();
  open_ = true;
  openRoot_ = rootKey_;
  // Copied at this moment, so a later SetAccess affects keys opened afterwards and not this one.
  openAccess_ = access_;
  openPath_ = std::move(path);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  // KEY_READ (0x20019) lacks the bit KEY_SET_VALUE (0x2), so writes through this key are refused.
  // Access changes even if the key turns out to be missing.
  access_ = KEY_READ;
  return OpenKey(key, false);
}

void TRegistry::CloseKey() {
  open_ = false;
  openRoot_ = 0;
  openPath_.clear();
}

std::string TRegistry::CurrentPath() const {
  std::string path;
  for (const std::string& part : openPath_) path += (path.empty() ? "" : "\\") + part;
  return path;
}

bool TRegistry::KeyExists(const std::string& key) const {
  if (!ValidRoot(rootKey_)) return false;
  std::lock_guard lock(StoreMutex());
  return Store().Find(rootKey_, SplitKeyPath(key)) != nullptr;
}

// Works from the root key, not from the current key, and removes the entry from its parent's map,
// which destroys the whole subtree with it.
bool TRegistry::DeleteKey(const std::string& key) {
  std::vector<std::string> path = SplitKeyPath(key);
  // The root keys themselves cannot be deleted.
  if (!ValidRoot(rootKey_) || path.empty()) return false;
  std::lock_guard lock(StoreMutex());
  TRegistryStore& store = Store();
  if (!store.Writable()) return false;
  // Must be taken before pop_back, which turns path into the path of the parent.
  std::string last = UpperCase(path.back());
  path.pop_back();
  TRegNode* parent = store.Find(rootKey_, path);
  if (!parent || parent->SubKeys.erase(last) == 0) return false;
  return store.Commit();
}

namespace {
// The current key of an open registry object; null when it is gone. The mutex is held.
TRegNode* CurrentNode(bool open, HKEY root, const std::vector<std::string>& path) {
  return open ? Store().Find(root, path) : nullptr;
}
}  // namespace

bool TRegistry::HasSubKeys() const {
  std::lock_guard lock(StoreMutex());
  TRegNode* node = CurrentNode(open_, openRoot_, openPath_);
  return node && !node->SubKeys.empty();
}

void TRegistry::GetKeyNames(TStrings& strings) const {
  strings.BeginUpdate();
  strings.Clear();
  {
    // The block releases the mutex before EndUpdate, so whatever that call sets off can use the
    // registry without a deadlock.
    std::lock_guard lock(StoreMutex());
    if (TRegNode* node = CurrentNode(open_, openRoot_, openPath_))
      for (const auto& [key, sub] : node->SubKeys) strings.Add(sub.Name);
  }
  strings.EndUpdate();
}

void TRegistry::GetValueNames(TStrings& strings) const {
  strings.BeginUpdate();
  strings.Clear();
  {
    std::lock_guard lock(StoreMutex());
    if (TRegNode* node = CurrentNode(open_, openRoot_, openPath_))
      for (const auto& [key, value] : node->Values) strings.Add(value.Name);
  }
  strings.EndUpdate();
}

// Takes no lock itself, as GetDataType does so. A missing key and a missing value both give
// rdUnknown, a type that no stored value has.
bool TRegistry::ValueExists(const std::string& name) const {
  return GetDataType(name) != TRegDataType::rdUnknown;
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
  std::lock_guard lock(StoreMutex());
  TRegNode* node = CurrentNode(open_, openRoot_, openPath_);
  if (!node) return TRegDataType::rdUnknown;
  auto it = node->Values.find(UpperCase(name));
  return it == node->Values.end() ? TRegDataType::rdUnknown : it->second.Type;
}

std::string TRegistry::ReadString(const std::string& name) const {
  std::lock_guard lock(StoreMutex());
  TRegNode* node = CurrentNode(open_, openRoot_, openPath_);
  if (!node) return "";
  auto it = node->Values.find(UpperCase(name));
  if (it == node->Values.end()) return "";
  // Only a wrong type is an error here, while ReadInteger also throws for a missing key or value,
  // having no neutral result to return.
  if (it->second.Type != TRegDataType::rdString) RaiseRegistry(kInvalidType, name);
  return it->second.Text;
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
  std::lock_guard lock(StoreMutex());
  TRegNode* node = CurrentNode(open_, openRoot_, openPath_);
  if (!node) RaiseRegistry(kGetDataFailed, name);
  auto it = node->Values.find(UpperCase(name));
  if (it == node->Values.end()) RaiseRegistry(kGetDataFailed, name);
  if (it->second.Type != TRegDataType::rdInteger) RaiseRegistry(kInvalidType, name);
  return it->second.Number;
}

namespace {
// Shared by both write methods. A key that is closed, deleted meanwhile or opened without
// KEY_SET_VALUE, and a store that could not be read, all end in the same exception before anything
// is changed.
void WriteValue(bool open, uint32_t access, HKEY root, const std::vector<std::string>& path,
                const std::string& name, const TRegValue& value) {
  std::lock_guard lock(StoreMutex());
  TRegistryStore& store = Store();
  TRegNode* node = open && (access & KEY_SET_VALUE) && store.Writable()
                       ? store.Find(root, path)
                       : nullptr;
  if (!node) RaiseRegistry(kSetDataFailed, name);
  // Inserts an entry with an empty Name if there is none, which is how the next step tells a new
  // value from an existing one.
  TRegValue& slot = node->Values[UpperCase(name)];
  // A value keeps the spelling of its name from when it was created.
  std::string spelling = slot.Name.empty() ? name : slot.Name;
  slot = value;
  // The assignment has just replaced the name with the empty one from the caller's TRegValue. A
  // value created as "Width" and written as "WIDTH" is still listed as "Width".
  slot.Name = spelling;
  if (!store.Commit()) RaiseRegistry(kSetDataFailed, name);
}
}  // namespace

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  TRegValue v;
  v.Type = TRegDataType::rdString;
  v.Text = value;
  WriteValue(open_, openAccess_, openRoot_, openPath_, name, v);
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  TRegValue v;
  v.Type = TRegDataType::rdInteger;
  v.Number = value;
  WriteValue(open_, openAccess_, openRoot_, openPath_, name, v);
}

// Needs the same conditions as WriteValue but reports failure by its result instead of an
// exception.
bool TRegistry::DeleteValue(const std::string& name) {
  std::lock_guard lock(StoreMutex());
  TRegistryStore& store = Store();
  if (!open_ || !(openAccess_ & KEY_SET_VALUE) || !store.Writable()) return false;
  TRegNode* node = store.Find(openRoot_, openPath_);
  if (!node || node->Values.erase(UpperCase(name)) == 0) return false;
  return store.Commit();
}
