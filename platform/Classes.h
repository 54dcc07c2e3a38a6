// The object model: TObject, TPersistent with Assign/AssignTo, string lists and the pointer list.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"

class TFiler;
class TStream;

class TObject {
public:
  virtual ~TObject() = default;
  // The class name used in messages.
  virtual const char* ClassName() const { return "TObject"; }
};

class TPersistent : public TObject {
public:
  // Replaces this object's content with Source's; the base rule asks Source to AssignTo this.
  virtual void Assign(const TPersistent* Source);
  // Fills Dest from this object; the base rule raises "Cannot assign a %s to a %s".
  virtual void AssignTo(TPersistent* Dest) const;
  // Declares the properties this object stores in the component stream (see Filer.h); the
  // base declares none.
  virtual void DefineProperties(TFiler& /*Filer*/) {}
  const char* ClassName() const override { return "TPersistent"; }

protected:
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
public:
  virtual int Count() const = 0;
  // Index errors raise EListError "List index out of bounds (%d)".
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, const std::string& s);
  virtual TObject* GetObject(int index) const;
  virtual void PutObject(int index, TObject* object);
  virtual int Add(const std::string& s);
  virtual int AddObject(const std::string& s, TObject* object);
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  // Case-insensitive, first match, -1 when absent.
  virtual int IndexOf(const std::string& s) const;
  int IndexOfName(const std::string& name) const;
  void AddStrings(const TStrings& other);
  void Move(int from, int to);
  virtual void Exchange(int i, int j);

  std::string operator[](int index) const { return Get(index); }
  std::string Strings(int index) const { return Get(index); }

  // name=value items.
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  std::string Values(const std::string& name) const;
  void SetValue(const std::string& name, const std::string& value);

  // Lines joined with LineBreak after each; reading splits at CR, LF and CR LF.
  std::string Text() const;
  void SetText(const std::string& text);

  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  void Assign(const TPersistent* Source) override;
  const char* ClassName() const override { return "TStrings"; }

protected:
  virtual void SetUpdateState(bool /*updating*/) {}
  [[noreturn]] static void IndexError(int index);

private:
  int updateCount_ = 0;
};

class TStringList : public TStrings {
public:
  TStringList() = default;
  TStringList(const TStringList& other);
  TStringList& operator=(const TStringList& other);

  int Count() const override { return static_cast<int>(items_.size()); }
  std::string Get(int index) const override;
  void Put(int index, const std::string& s) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* object) override;
  int AddObject(const std::string& s, TObject* object) override;
  void Insert(int index, const std::string& s) override;
  void InsertObject(int index, const std::string& s, TObject* object);
  void Delete(int index) override;
  void Clear() override;
  int IndexOf(const std::string& s) const override;
  void Exchange(int i, int j) override;
  // Binary search in a sorted list; false with the insert position when absent.
  bool Find(const std::string& s, int& index) const;
  void Sort();

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool caseSensitive);
  TDuplicates Duplicates = TDuplicates::dupIgnore;

  const char* ClassName() const override { return "TStringList"; }

private:
  int Compare(const std::string& a, const std::string& b) const;
  std::vector<std::pair<std::string, TObject*>> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
};

// A list of object pointers; it owns nothing.
class TList {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  TObject* Get(int index) const;
  void Put(int index, TObject* item);
  TObject* operator[](int index) const { return Get(index); }
  int Add(TObject* item);
  void Insert(int index, TObject* item);
  void Delete(int index);
  void Clear() { items_.clear(); }
  int IndexOf(const TObject* item) const;
  void Exchange(int i, int j);
  void SetCount(int count);
  std::vector<TObject*>& Items() { return items_; }
  const std::vector<TObject*>& Items() const { return items_; }

private:
  std::vector<TObject*> items_;
};
