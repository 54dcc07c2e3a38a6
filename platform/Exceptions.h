// Exception classes of the platform layer. Each carries an English message.
#pragma once

#include <exception>
#include <string>

// Gives the platform code one family of exceptions that own their message as a string and can name
// their own class at run time. Exception derives from std::exception, so a handler for either one
// catches the classes declared below. The macro builds each further class on a chosen base, and
// that base decides which wider handlers also take it: an EReadError can be caught as EFilerError,
// EStreamError or Exception. The texts at the end are shared constants, some with places for
// values that must be filled in before the throw.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  // The pointer is good only while this object lives and Message stays unchanged.
  const char* what() const noexcept override { return Message.c_str(); }
  virtual const char* ClassName() const { return "Exception"; }

  std::string Message;
};

// The using line inherits the base's string constructor, and ClassName returns the stringized
// macro argument. A base must be declared before its descendants, so keep parents first in the
// list.
#define MORVELL_EXCEPTION(Name, Base)                                  \
  class Name : public Base {                                           \
  public:                                                              \
    using Base::Base;                                                  \
    const char* ClassName() const override { return #Name; }           \
  };

MORVELL_EXCEPTION(EAbort, Exception)
MORVELL_EXCEPTION(EListError, Exception)
MORVELL_EXCEPTION(ERangeError, Exception)
MORVELL_EXCEPTION(EConvertError, Exception)
MORVELL_EXCEPTION(EInvalidOperation, Exception)
MORVELL_EXCEPTION(EInvalidArgument, Exception)
MORVELL_EXCEPTION(EOutOfMemory, Exception)
MORVELL_EXCEPTION(EOutOfResources, Exception)
MORVELL_EXCEPTION(EStreamError, Exception)
MORVELL_EXCEPTION(EFileStreamError, EStreamError)
MORVELL_EXCEPTION(EFOpenError, EFileStreamError)
MORVELL_EXCEPTION(EFCreateError, EFileStreamError)
MORVELL_EXCEPTION(EFilerError, EStreamError)
MORVELL_EXCEPTION(EReadError, EFilerError)
MORVELL_EXCEPTION(EWriteError, EFilerError)
MORVELL_EXCEPTION(EInvalidGraphic, Exception)
MORVELL_EXCEPTION(EInvalidGraphicOperation, Exception)
MORVELL_EXCEPTION(ERegistryException, Exception)
MORVELL_EXCEPTION(EIniFileException, Exception)
MORVELL_EXCEPTION(EInOutError, Exception)

// Messages the platform itself raises.
namespace PlatformMessages {
inline constexpr const char* ReadError = "Stream read error";
inline constexpr const char* WriteError = "Stream write error";
inline constexpr const char* InvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* InvalidFloat = "'%s' is not a valid floating point value";
inline constexpr const char* AssignError = "Cannot assign a %s to a %s";
inline constexpr const char* ListIndexError = "List index out of bounds (%d)";
inline constexpr const char* FOpenError = "Cannot open file \"%s\". %s";
inline constexpr const char* FCreateError = "Cannot create file \"%s\". %s";
inline constexpr const char* MemoryStreamError = "Out of memory while expanding memory stream";
}  // namespace PlatformMessages
