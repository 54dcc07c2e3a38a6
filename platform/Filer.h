// The component stream: components and their properties in the binary form that starts with
// the signature "TPF0". A component is its class name and name, its properties (each a name
// followed by its value) and an empty child list; each list ends with a zero byte. Values carry
// a one-byte type; integers are stored in the smallest of 1, 2, 4 or 8 bytes that holds them.
// Objects declare their properties in DefineProperties; the filer calls their read or write
// routine for each one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"

class TStream;
class TReader;
class TWriter;

// Value types of the component stream.
enum TValueType : uint8_t {
  vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6,
  vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13,
  vaCollection = 14, vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19,
  vaUTF8String = 20, vaDouble = 21
};

inline constexpr const char* FilerSignature = "TPF0";

// A component: a persistent object with a name that the filer can create by class name.
class TComponent : public TPersistent {
public:
  std::string Name;
  const char* ClassName() const override { return "TComponent"; }
};

using TComponentFactory = std::unique_ptr<TComponent> (*)();
// The class registry the reader creates components from.
void RegisterClass(const std::string& ClassName, TComponentFactory Factory);
TComponentFactory FindClass(const std::string& ClassName);

class TFiler {
public:
  using TReaderProc = std::function<void(TReader&)>;
  using TWriterProc = std::function<void(TWriter&)>;
  using TStreamProc = std::function<void(TStream&)>;
  virtual ~TFiler() = default;

  // A property whose value the object reads and writes itself; written only when HasData.
  virtual void DefineProperty(const std::string& Name, const TReaderProc& ReadData,
                              const TWriterProc& WriteData, bool HasData) = 0;
  // A property held as one binary block (vaBinary, a 32-bit length and the bytes).
  virtual void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData,
                                    const TStreamProc& WriteData, bool HasData) = 0;
  // Sub-objects' properties are named "Path.Name"; the object that owns them sets the path
  // around its call of the sub-object's DefineProperties.
  void PushPath(const std::string& Name) { path_.push_back(Name); }
  void PopPath() { path_.pop_back(); }

protected:
  std::string FullName(const std::string& Name) const;
  std::vector<std::string> path_;
};

class TWriter : public TFiler {
public:
  explicit TWriter(TStream& Stream) : stream_(Stream) {}

  void DefineProperty(const std::string& Name, const TReaderProc& ReadData,
                      const TWriterProc& WriteData, bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData,
                            const TStreamProc& WriteData, bool HasData) override;

  // The signature, then the component.
  void WriteRootComponent(TComponent& Component);
  void WriteSignature();
  void WriteComponent(TComponent& Component);

  void WriteInteger(int64_t Value);
  // A 64-bit IEEE value (vaDouble).
  void WriteFloat(double Value);
  // Up to 255 bytes vaString, longer vaLString.
  void WriteString(const std::string& Value);
  void WriteBoolean(bool Value);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  void WriteValue(TValueType Value);
  // Raw bytes with no value type.
  void Write(const void* Buffer, int64_t Count);

private:
  void WritePropName(const std::string& Name);
  TStream& stream_;
};

// Every count and length is checked against the bytes left in the stream; a damaged stream
// raises EReadError with the filer's messages.
class TReader : public TFiler {
public:
  explicit TReader(TStream& Stream) : stream_(Stream) {}

  void DefineProperty(const std::string& Name, const TReaderProc& ReadData,
                      const TWriterProc& WriteData, bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData,
                            const TStreamProc& WriteData, bool HasData) override;

  // Checks the signature and makes the component of the stored class (RegisterClass).
  std::unique_ptr<TComponent> ReadRootComponent();
  void ReadSignature();
  // Reads the stored properties into Component (whose class was read by the caller).
  void ReadComponentData(TComponent& Component);

  TValueType ReadValue();
  TValueType NextValue();
  int64_t ReadInteger();
  double ReadFloat();
  std::string ReadString();
  bool ReadBoolean();
  void ReadListBegin();
  void ReadListEnd();
  bool EndOfList() { return NextValue() == vaNull; }
  // Raw bytes with no value type.
  void Read(void* Buffer, int64_t Count);
  // Bytes left in the stream.
  int64_t Remaining();

private:
  std::string ReadShortString();
  [[noreturn]] void PropertyError(const std::string& Name) const;
  TStream& stream_;
  std::string current_;  // the property being read
  bool handled_ = false;
};
