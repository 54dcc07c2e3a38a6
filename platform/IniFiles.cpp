/*
 * Reads and edits INI files as a list of text lines, so comments, blank lines and unknown lines
 * survive a change. Outside an update each read loads the file anew, and each change loads it,
 * edits the lines and saves the whole text. Between BeginUpdate and the matching EndUpdate, reads
 * and changes share one pending copy, which is saved once at the end if it was changed. Section
 * and key lookups take the first match, and the erasing methods remove duplicates so that none
 * comes to light.
 */
#include "platform/IniFiles.h"

#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Larger files are refused rather than read into memory.
constexpr int64_t kMaxIniFileSize = 64 * 1024 * 1024;

// Lets paths written with backslashes open on a system whose separator is the slash.
std::string NormalizePath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Other covers blank lines, lines without "=" and lines with nothing before it; lookups pass over
// them and saving keeps them.
enum class TLineKind { Other, Comment, Section, Key };

// ValuePos counts from the start of the untrimmed line, so it is valid only with the line that was
// parsed.
struct TParsedLine {
  TLineKind Kind = TLineKind::Other;
  std::string Name;  // section or key name, trimmed
  size_t ValuePos = 0;  // for keys: the byte after "="
};

TParsedLine ParseLine(const std::string& line) {
  TParsedLine p;
  size_t i = 0;
  while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
  if (i == line.size()) return p;
  if (line[i] == ';') {
    p.Kind = TLineKind::Comment;
  } else if (line[i] == '[') {
    // Text after the bracket is ignored, and a header without a closing bracket takes the rest of
    // the line: "[ Main ] x" and "[Main" both name Main.
    size_t close = line.find(']', i + 1);
    p.Kind = TLineKind::Section;
    p.Name = Trim(std::string_view(line).substr(i + 1, close == std::string::npos
                                                            ? std::string::npos
                                                            : close - i - 1));
  } else {
    // The first "=" splits the line, so "a=b=c" is key a with the value "b=c".
    size_t eq = line.find('=', i);
    if (eq == std::string::npos) return p;
    p.Name = Trim(std::string_view(line).substr(i, eq - i));
    if (p.Name.empty()) return p;
    p.Kind = TLineKind::Key;
    p.ValuePos = eq + 1;
  }
  return p;
}

// One pair of enclosing double quotes is removed after trimming, so quotes can protect blanks at
// the ends of a value. A lone quote character stays, as the size test needs two.
std::string ValueOf(const std::string& line, const TParsedLine& p) {
  std::string v = Trim(std::string_view(line).substr(p.ValuePos));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

// The file as lines, with the line break style it uses.
}  // namespace

// The text of one file, kept as lines without their breaks. Line indexes that its methods return
// hold only until Lines is next changed; headers passed in must come from FindSection and not be
// -1.
class TIniText {
public:
  // Missing files give no lines; Failed leaves the text empty.
  TFileLoadResult Load(const std::string& path) {
    std::string bytes;
    TFileLoadResult r = LoadWholeFile(path, kMaxIniFileSize, bytes);
    if (r != TFileLoadResult::Loaded) return r;
    size_t crlf = bytes.find("\r\n");
    size_t lf = bytes.find('\n');
    // The first line feed decides the style for the whole file. In "a\r\nb\n" the pair is found at
    // 1 and the line feed at 2, so CRLF is used and the second break becomes CRLF on saving too.
    if (crlf != std::string::npos && crlf < lf) lineBreak_ = "\r\n";
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t end = bytes.find_first_of("\r\n", pos);
      if (end == std::string::npos) {
        Lines.push_back(bytes.substr(pos));
        break;
      }
      Lines.push_back(bytes.substr(pos, end - pos));
      // A CRLF pair is skipped as one break; a lone CR or LF ends a line as well. A break at the
      // very end of the file adds no empty line.
      pos = end + ((bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1);
    }
    return r;
  }

  // Each line gets a break, so a last line that had none gains one when the file is saved.
  std::string Bytes() const {
    std::string out;
    for (const std::string& line : Lines) {
      out += line;
      out += lineBreak_;
    }
    return out;
  }

  // Index of the header of the first section of that name, or -1.
  int FindSection(const std::string& section) const {
    std::string name = Trim(section);
    for (size_t i = 0; i < Lines.size(); ++i) {
      TParsedLine p = ParseLine(Lines[i]);
      if (p.Kind == TLineKind::Section && SameText(p.Name, name)) return static_cast<int>(i);
    }
    return -1;
  }

  // One past the last line of the section whose header is at index header.
  int SectionEnd(int header) const {
    size_t i = static_cast<size_t>(header) + 1;
    while (i < Lines.size() && ParseLine(Lines[i]).Kind != TLineKind::Section) ++i;
    return static_cast<int>(i);
  }

  // Returns the first match within this section, or -1. parsed is written only on a match, and
  // gives callers the ValuePos they need for ValueOf.
  int FindKey(int header, const std::string& ident, TParsedLine* parsed = nullptr) const {
    std::string name = Trim(ident);
    int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
      TParsedLine p = ParseLine(Lines[i]);
      if (p.Kind == TLineKind::Key && SameText(p.Name, name)) {
        if (parsed) *parsed = p;
        return i;
      }
    }
    return -1;
  }

  // The distinct key names of a section, in file order.
  std::vector<std::string> KeyNames(int header) const {
    std::vector<std::string> names;
    int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
      TParsedLine p = ParseLine(Lines[i]);
      if (p.Kind != TLineKind::Key) continue;
      bool seen = std::any_of(names.begin(), names.end(),
                              [&](const std::string& n) { return SameText(n, p.Name); });
      if (!seen) names.push_back(p.Name);
    }
    return names;
  }

  // Public because TIniFile inserts, replaces and erases lines directly.
  std::vector<std::string> Lines;

private:
  std::string lineBreak_ = "\n";
};

namespace {

[[noreturn]] void RaiseWriteError(const std::string& fileName) {
  throw EIniFileException(Format("Unable to write to %s", fileName));
}

// Loads the file for a change; a file that exists but cannot be read is never overwritten.
void LoadForWrite(TIniText& text, const std::string& path, const std::string& fileName) {
  // A missing file passes with no lines, which is how a first write creates the file.
  if (text.Load(path) == TFileLoadResult::Failed) RaiseWriteError(fileName);
}

void Save(const TIniText& text, const std::string& path, const std::string& fileName) {
  if (!SaveFileReplacing(path, text.Bytes())) RaiseWriteError(fileName);
}

}  // namespace

TFileLoadResult LoadWholeFile(const std::string& path, int64_t maxSize, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the regular-file test below
  // then refuses such files.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return (errno == ENOENT || errno == ENOTDIR) ? TFileLoadResult::Missing
                                                 : TFileLoadResult::Failed;
  TFileLoadResult result = TFileLoadResult::Failed;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxSize) {
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    // Reads until end of file instead of relying on the size from fstat, as the file may change
    // meanwhile. The limit is therefore checked again before each append, and a read interrupted
    // by a signal is repeated.
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      if (n == 0) {
        result = TFileLoadResult::Loaded;
        break;
      }
      if (static_cast<int64_t>(bytes.size()) + n > maxSize) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  // Callers never see part of a file: anything short of a complete read leaves bytes empty.
  if (result != TFileLoadResult::Loaded) bytes.clear();
  return result;
}

// The state of an open update: its copy of the file, how many BeginUpdate calls await their
// EndUpdate, and whether anything was written.
struct TIniFile::TPending {
  TIniText Text;
  int Depth = 0;
  bool Changed = false;
};

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

TIniFile::~TIniFile() = default;

void TIniFile::BeginUpdate() {
  if (pending_) {
    ++pending_->Depth;
    return;
  }
  // pending_ is set only after the load succeeds, so an exception here leaves the object outside
  // an update.
  auto pending = std::make_unique<TPending>();
  LoadForWrite(pending->Text, NormalizePath(fileName_), fileName_);
  pending->Depth = 1;
  pending_ = std::move(pending);
}

void TIniFile::EndUpdate() {
  // Without an open update this does nothing. After two BeginUpdate calls the first EndUpdate
  // lowers Depth to 1 and returns; the second reaches 0 and goes on to save.
  if (!pending_ || --pending_->Depth > 0) return;
  // Taken out of pending_ before saving, so the update is over even when Save throws.
  std::unique_ptr<TPending> pending = std::move(pending_);
  if (pending->Changed) Save(pending->Text, NormalizePath(fileName_), fileName_);
}

// The file's text for a read: the pending copy, or the file loaded into local.
const TIniText& TIniFile::ReadText(TIniText& local) const {
  // The result refers to the pending copy or to local, so local must live as long as the result is
  // used. A file that cannot be loaded reads as empty, which gives callers their defaults.
  if (pending_) return pending_->Text;
  local.Load(NormalizePath(fileName_));
  return local;
}

// The file's text for a change, then WriteText stores it.
TIniText& TIniFile::ChangeText(TIniText& local) const {
  // During an update callers edit the pending copy in place.
  if (pending_) return pending_->Text;
  LoadForWrite(local, NormalizePath(fileName_), fileName_);
  return local;
}

void TIniFile::WriteText(const TIniText& text) {
  // During an update the text passed in is the pending copy itself, so noting the change is
  // enough; EndUpdate does the saving.
  if (pending_)
    pending_->Changed = true;
  else
    Save(text, NormalizePath(fileName_), fileName_);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
  TIniText local;
  const TIniText& text = ReadText(local);
  int header = text.FindSection(section);
  if (header < 0) return defaultValue;
  // FindKey fills p on a match, which saves parsing the line a second time for its value.
  TParsedLine p;
  int line = text.FindKey(header, ident, &p);
  return line < 0 ? defaultValue : ValueOf(text.Lines[static_cast<size_t>(line)], p);
}

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value) {
  // Names that could not be read back as written would corrupt the file.
  std::string sectionName = Trim(section);
  // Checked and stored trimmed, as lookups trim too. A key starting with "[" or ";" would be read
  // back as a header or a comment, and one containing "=" would be split too early.
  std::string keyName = Trim(ident);
  if (HasLineBreak(sectionName) || sectionName.find(']') != std::string::npos ||
      keyName.empty() || HasLineBreak(keyName) || keyName.find('=') != std::string::npos ||
      keyName.front() == '[' || keyName.front() == ';')
    RaiseWriteError(fileName_);
  // A line break inside a value would start a new line of the file.
  std::string v = value;
  std::replace_if(v.begin(), v.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');

  TIniText local;
  TIniText& text = ChangeText(local);
  int header = text.FindSection(sectionName);
  if (header < 0) {
    text.Lines.push_back("[" + sectionName + "]");
    text.Lines.push_back(keyName + "=" + v);
  } else {
    TParsedLine p;
    int line = text.FindKey(header, keyName, &p);
    if (line >= 0) {
      // Keeps the spelling the key has in the file, though blanks around the name and "=" are
      // lost.
      text.Lines[static_cast<size_t>(line)] = p.Name + "=" + v;
    } else {
      // After the last non-blank line of the section, so blank separators stay at its end.
      int at = text.SectionEnd(header);
      while (at > header + 1 && Trim(text.Lines[static_cast<size_t>(at - 1)]).empty()) --at;
      // With the header at 0, one key at 1, a blank line at 2 and the next header at 3, at goes
      // from 3 to 2: the new key lands above the blank line.
      text.Lines.insert(text.Lines.begin() + at, keyName + "=" + v);
    }
  }
  WriteText(text);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                              int32_t defaultValue) const {
  // A missing key yields an empty text, which falls back to the default just as text that is not a
  // number does.
  return StrToIntDef(ReadString(section, ident, ""), defaultValue);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int32_t value) {
  WriteString(section, ident, IntToStr(value));
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident,
                        bool defaultValue) const {
  // Any non-zero number counts as true. Words such as "yes" are not numbers and give the default.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

// Lists the keys of the first section of that name; without one the list ends up empty, as it is
// cleared beforehand.
void TIniFile::ReadSection(const std::string& section, TStrings& strings) const {
  strings.BeginUpdate();
  strings.Clear();
  TIniText local;
  const TIniText& text = ReadText(local);
  int header = text.FindSection(section);
  if (header >= 0)
    for (const std::string& name : text.KeyNames(header)) strings.Add(name);
  strings.EndUpdate();
}

void TIniFile::ReadSections(TStrings& strings) const {
  strings.BeginUpdate();
  strings.Clear();
  TIniText local;
  const TIniText& text = ReadText(local);
  std::vector<std::string> names;
  for (const std::string& line : text.Lines) {
    TParsedLine p = ParseLine(line);
    if (p.Kind != TLineKind::Section) continue;
    bool seen = std::any_of(names.begin(), names.end(),
                            [&](const std::string& n) { return SameText(n, p.Name); });
    // Sections that occur more than once are listed once, in the spelling of their first header.
    if (!seen) names.push_back(p.Name);
  }
  for (const std::string& name : names) strings.Add(name);
  strings.EndUpdate();
}

void TIniFile::ReadSectionValues(const std::string& section, TStrings& strings) const {
  strings.BeginUpdate();
  strings.Clear();
  TIniText local;
  const TIniText& text = ReadText(local);
  int header = text.FindSection(section);
  if (header >= 0) {
    for (const std::string& name : text.KeyNames(header)) {
      TParsedLine p;
      // Finds the first line of that key, so a duplicated key shows the same value ReadString
      // gives. The name came from this very section, so the search cannot fail.
      int line = text.FindKey(header, name, &p);
      strings.Add(name + "=" + ValueOf(text.Lines[static_cast<size_t>(line)], p));
    }
  }
  strings.EndUpdate();
}

void TIniFile::EraseSection(const std::string& section) {
  TIniText local;
  TIniText& text = ChangeText(local);
  int header = text.FindSection(section);
  // Returns before WriteText, so erasing an absent section neither rewrites the file nor marks the
  // update as changed.
  if (header < 0) return;
  // Every section of that name goes, as reads could otherwise find the next one.
  while (header >= 0) {
    int end = text.SectionEnd(header);
    text.Lines.erase(text.Lines.begin() + header, text.Lines.begin() + end);
    // Erasing shifts the lines, so the next header is searched for afresh.
    header = text.FindSection(section);
  }
  WriteText(text);
}

// Works on the first section of that name, the one reads look in. If section or key is absent,
// nothing is written.
void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  TIniText local;
  TIniText& text = ChangeText(local);
  int header = text.FindSection(section);
  if (header < 0) return;
  int line = text.FindKey(header, ident);
  if (line < 0) return;
  // Later duplicates of the key would become visible; remove them too.
  while (line >= 0) {
    text.Lines.erase(text.Lines.begin() + line);
    line = text.FindKey(header, ident);
  }
  WriteText(text);
}

bool TIniFile::SectionExists(const std::string& section) const {
  TIniText local;
  const TIniText& text = ReadText(local);
  return text.FindSection(section) >= 0;
}

// A key with an empty value exists too, which ReadString with an empty default could not tell from
// a missing one.
bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const {
  TIniText local;
  const TIniText& text = ReadText(local);
  int header = text.FindSection(section);
  return header >= 0 && text.FindKey(header, ident) >= 0;
}
