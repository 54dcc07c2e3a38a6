// The component stream: a holder of named icons and the typed lists' properties.
#include "base/Lists.h"
#include "document/IconLibrary.h"
#include "fuzz/FuzzIcon.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Filer.h"

namespace {

// A component with one list of each kind, for the lists' stored properties.
class TListsHolder : public TComponent {
public:
  TListLongint Longs;
  TListPoint Points;
  TListByte Bytes;
  TListPoint2d Point2ds;
  void DefineProperties(TFiler& Filer) override {
    Longs.DefineProperties(Filer);
    Points.DefineProperties(Filer);
    Bytes.DefineProperties(Filer);
    Point2ds.DefineProperties(Filer);
  }
  const char* ClassName() const override { return "TListsHolder"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  static bool registered = [] {
    RegisterClass("TListsHolder",
                  []() -> std::unique_ptr<TComponent> { return std::make_unique<TListsHolder>(); });
    return true;
  }();
  (void)registered;
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    TReader reader(s);
    std::unique_ptr<TComponent> component = reader.ReadRootComponent();
    if (auto* holder = dynamic_cast<TIconListHolder*>(component.get()))
      for (int i = 0; i < holder->IconList.Count(); ++i) FuzzUseIcon(*holder->IconList.GetIcon(i));
    TMemoryStream out;
    TWriter writer(out);
    writer.WriteRootComponent(*component);
  });
  return 0;
}
