/*
 * Turns components into a tagged byte stream and back, with the object's DefineProperties serving
 * both directions. The writer calls it once, and each property offered there appends its name and
 * value. The reader takes a stored name, calls DefineProperties, and lets the offer with the same
 * full name read the value, then repeats for the next name. Root components are created through a
 * table keyed by class name, so a class must be registered before a stream that names it is read.
 */
#include "platform/Filer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace {

constexpr const char* kInvalidStream = "Invalid stream format";
constexpr const char* kInvalidValue = "Invalid property value";

// A static inside a function is built on first use, so registrations made during the start-up of
// other source files find the table ready.
std::map<std::string, TComponentFactory>& Classes() {
  static std::map<std::string, TComponentFactory> table;
  return table;
}

}  // namespace

void RegisterClass(const std::string& ClassName, TComponentFactory Factory) {
  // Registering a name again replaces its factory.
  Classes()[ClassName] = Factory;
}

TComponentFactory FindClass(const std::string& ClassName) {
  auto it = Classes().find(ClassName);
  return it == Classes().end() ? nullptr : it->second;
}

// Joins the path set by PushPath to the name with dots: with Picture and Data on the path, Size
// becomes Picture.Data.Size. Reader and writer must push the same path, or the stored name finds
// no match.
std::string TFiler::FullName(const std::string& Name) const {
  std::string full;
  for (const std::string& part : path_) full += part + ".";
  return full + Name;
}

// ---- Writer ----

void TWriter::Write(const void* Buffer, int64_t Count) {
  if (Count > 0) stream_.WriteBuffer(Buffer, Count);
}

void TWriter::WriteValue(TValueType Value) { stream_.WriteU8(Value); }

void TWriter::WritePropName(const std::string& Name) {
  const std::string full = FullName(Name);
  // The length goes out as one byte, so the limit applies to the whole dotted name, path included.
  if (full.size() > 255) throw EWriteError(kInvalidValue);
  stream_.WriteU8(static_cast<uint8_t>(full.size()));
  Write(full.data(), static_cast<int64_t>(full.size()));
}

void TWriter::WriteInteger(int64_t Value) {
  // The first range that fits wins: 127 takes one byte after its tag, 128 takes two, and 40000
  // takes four.
  if (Value >= INT8_MIN && Value <= INT8_MAX) {
    WriteValue(vaInt8);
    stream_.WriteI8(static_cast<int8_t>(Value));
  } else if (Value >= INT16_MIN && Value <= INT16_MAX) {
    WriteValue(vaInt16);
    stream_.WriteI16(static_cast<int16_t>(Value));
  } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
    WriteValue(vaInt32);
    stream_.WriteI32(static_cast<int32_t>(Value));
  } else {
    WriteValue(vaInt64);
    stream_.WriteI64(Value);
  }
}

void TWriter::WriteFloat(double Value) {
  WriteValue(vaDouble);
  stream_.WriteF64(Value);
}

void TWriter::WriteString(const std::string& Value) {
  if (Value.size() <= 255) {
    WriteValue(vaString);
    stream_.WriteU8(static_cast<uint8_t>(Value.size()));
  } else {
    WriteValue(vaLString);
    stream_.WriteU32(static_cast<uint32_t>(Value.size()));
  }
  Write(Value.data(), static_cast<int64_t>(Value.size()));
}

void TWriter::WriteBoolean(bool Value) { WriteValue(Value ? vaTrue : vaFalse); }

void TWriter::DefineProperty(const std::string& Name, const TReaderProc& /*ReadData*/,
                             const TWriterProc& WriteData, bool HasData) {
  // Leaves before the name is written, since the reader expects a value after each name.
  if (!HasData || !WriteData) return;
  WritePropName(Name);
  WriteData(*this);
}

void TWriter::DefineBinaryProperty(const std::string& Name, const TStreamProc& /*ReadData*/,
                                   const TStreamProc& WriteData, bool HasData) {
  if (!HasData || !WriteData) return;
  WritePropName(Name);
  // Collected in memory first, because the length has to go out before the bytes.
  TMemoryStream block;
  WriteData(block);
  WriteValue(vaBinary);
  stream_.WriteU32(static_cast<uint32_t>(block.Size()));
  Write(block.Memory(), block.Size());
}

void TWriter::WriteSignature() { Write(FilerSignature, 4); }

void TWriter::WriteComponent(TComponent& Component) {
  // The order matters: ReadRootComponent takes the class name, and ReadComponentData then takes
  // the component's name.
  for (const std::string& text : {std::string(Component.ClassName()), Component.Name}) {
    if (text.size() > 255) throw EWriteError(kInvalidValue);
    stream_.WriteU8(static_cast<uint8_t>(text.size()));
    Write(text.data(), static_cast<int64_t>(text.size()));
  }
  Component.DefineProperties(*this);
  // This zero byte stands where the next property's length byte would be, which is how EndOfList
  // finds the end. A property's full name must therefore not be empty.
  WriteListEnd();  // properties
  WriteListEnd();  // children
}

void TWriter::WriteRootComponent(TComponent& Component) {
  WriteSignature();
  WriteComponent(Component);
}

// ---- Reader ----

int64_t TReader::Remaining() { return stream_.Remaining(); }

void TReader::Read(void* Buffer, int64_t Count) {
  // Tested before reading, so a count larger than the rest of the stream raises the error without
  // consuming anything.
  if (Count < 0 || Count > Remaining()) throw EReadError(PlatformMessages::ReadError);
  if (Count > 0) stream_.ReadBuffer(Buffer, Count);
}

TValueType TReader::ReadValue() { return static_cast<TValueType>(stream_.ReadU8()); }

// Peeks by reading the tag and stepping back one byte, so the stream must be able to seek.
TValueType TReader::NextValue() {
  const TValueType value = ReadValue();
  stream_.Seek(-1, soCurrent);
  return value;
}

// The tag gives the width, and the signed value is widened to 64 bits, so -1 comes back as -1
// whichever size was stored.
int64_t TReader::ReadInteger() {
  switch (ReadValue()) {
    case vaInt8:
      return stream_.ReadI8();
    case vaInt16:
      return stream_.ReadI16();
    case vaInt32:
      return stream_.ReadI32();
    case vaInt64:
      return stream_.ReadI64();
    default:
      throw EReadError(kInvalidValue);
  }
}

namespace {
// The 80-bit extended value of older streams, as a double.
double ExtendedToDouble(const uint8_t* p) {
  // Bytes 0 to 7 are the mantissa, least significant first, with its leading 1 stored explicitly;
  // copying them straight in relies on a little-endian machine. Bytes 8 and 9 hold a 15-bit
  // exponent and, in the top bit, the sign.
  uint64_t mantissa = 0;
  std::memcpy(&mantissa, p, 8);
  const int exponent = (p[8] | (p[9] << 8)) & 0x7FFF;
  const bool negative = (p[9] & 0x80) != 0;
  double value = 0;
  // The highest exponent marks infinity or NaN, and the shift drops the explicit leading bit so
  // that only the fraction decides. Otherwise 1.0, with mantissa 2 to the power 63 and exponent
  // 16383, is scaled by 2 to the power -63 and gives 1.
  if (exponent == 0x7FFF)
    value = mantissa << 1 ? std::numeric_limits<double>::quiet_NaN()
                          : std::numeric_limits<double>::infinity();
  else if (exponent != 0 || mantissa != 0)
    value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return negative ? -value : value;
}
}  // namespace

double TReader::ReadFloat() {
  switch (ReadValue()) {
    case vaExtended: {
      uint8_t raw[10];
      Read(raw, 10);
      return ExtendedToDouble(raw);
    }
    case vaDouble:
      return stream_.ReadF64();
    case vaSingle:
      return stream_.ReadF32();
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
      // Steps back onto the tag, because ReadInteger reads it again for itself.
      stream_.Seek(-1, soCurrent);
      return static_cast<double>(ReadInteger());
    default:
      throw EReadError(kInvalidValue);
  }
}

std::string TReader::ReadString() {
  int64_t length = 0;
  switch (ReadValue()) {
    case vaString:
      length = stream_.ReadU8();
      break;
    case vaLString:
    case vaUTF8String:
      length = stream_.ReadU32();
      break;
    default:
      throw EReadError(kInvalidValue);
  }
  // Sized by what the stream still holds, not by the stored length alone: a length of 4000000000
  // with 10 bytes left allocates 10 characters, and the mismatch then raises the error.
  std::string text(static_cast<size_t>(std::min(length, Remaining())), '\0');
  if (static_cast<int64_t>(text.size()) != length) throw EReadError(PlatformMessages::ReadError);
  Read(text.data(), length);
  return text;
}

// The tag itself is the value; no bytes follow it.
bool TReader::ReadBoolean() {
  const TValueType value = ReadValue();
  if (value != vaTrue && value != vaFalse) throw EReadError(kInvalidValue);
  return value == vaTrue;
}

void TReader::ReadListBegin() {
  if (ReadValue() != vaList) throw EReadError(kInvalidValue);
}

void TReader::ReadListEnd() {
  if (ReadValue() != vaNull) throw EReadError(kInvalidValue);
}

std::string TReader::ReadShortString() {
  // One byte limits the length to 255, so the string may be allocated before Read checks the
  // stream.
  const int64_t length = stream_.ReadU8();
  std::string text(static_cast<size_t>(length), '\0');
  Read(text.data(), length);
  return text;
}

void TReader::ReadSignature() {
  char signature[4];
  if (stream_.Read(signature, 4) != 4 || std::memcmp(signature, FilerSignature, 4) != 0)
    throw EReadError(kInvalidStream);
}

void TReader::PropertyError(const std::string& Name) const {
  throw EReadError(Format("Property %s does not exist", Name));
}

void TReader::DefineProperty(const std::string& Name, const TReaderProc& ReadData,
                             const TWriterProc& /*WriteData*/, bool /*HasData*/) {
  // Offers whose name is not the stored one pass by without touching the stream. Once a routine
  // has run, handled_ keeps a second offer of the same name from reading bytes that belong to the
  // next property.
  if (handled_ || current_ != FullName(Name) || !ReadData) return;
  handled_ = true;
  ReadData(*this);
}

void TReader::DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData,
                                   const TStreamProc& /*WriteData*/, bool /*HasData*/) {
  if (handled_ || current_ != FullName(Name) || !ReadData) return;
  handled_ = true;
  if (ReadValue() != vaBinary) throw EReadError(kInvalidValue);
  const int64_t size = stream_.ReadU32();
  // Must come before SetSize, or a damaged length could ask for up to 4 GB.
  if (size > Remaining()) throw EReadError(PlatformMessages::ReadError);
  TMemoryStream block;
  block.SetSize(size);
  Read(block.Memory(), size);
  // Rewound so that the read routine starts at the block's first byte.
  block.SetPosition(0);
  ReadData(block);
}

void TReader::ReadComponentData(TComponent& Component) {
  Component.Name = ReadShortString();
  // Makes one DefineProperties pass for each stored name, so the stored order need not match the
  // order in which the object offers its properties.
  while (!EndOfList()) {
    current_ = ReadShortString();
    handled_ = false;
    Component.DefineProperties(*this);
    // An unclaimed value has not been read, so the position of the next name is unknown and
    // reading cannot go on.
    if (!handled_) PropertyError(current_);
  }
  ReadListEnd();
  // Children are not kept; an empty child list is all the program writes.
  if (!EndOfList()) throw EReadError(kInvalidStream);
  ReadListEnd();
}

std::unique_ptr<TComponent> TReader::ReadRootComponent() {
  ReadSignature();
  const std::string className = ReadShortString();
  TComponentFactory factory = FindClass(className);
  if (factory == nullptr) throw EReadError(Format("Class %s not found", className));
  std::unique_ptr<TComponent> component = factory();
  ReadComponentData(*component);
  return component;
}
