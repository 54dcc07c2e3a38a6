/*
 * Rearranges the images of an icon into one of two fixed orders. Both functions pick image
 * pointers from a working list, rest, into a target order, append what was not picked in its
 * former sequence, and let Reorder carry out the result on the list itself. No image is added or
 * removed.
 */
#include "shell/IconSort.h"

#include <vector>

#include "platform/SysUtils.h"
#include "document/AdvancedIcon.h"
#include "document/subIcon.h"
#include "shell/Messages.h"

namespace {

// Puts the list in the given order (a permutation of its images).
void Reorder(TSubIconList& list, const std::vector<TSubIcon*>& order) {
  // Places before i are already final, so the search for the next image starts at i.
  for (int i = 0; i < static_cast<int>(order.size()); ++i)
    for (int j = i; j < list.Count(); ++j)
      if (list.Get(j) == order[i]) {
        if (j != i) list.Move(j, i);
        break;
      }
}

struct TFormat {
  int W, H, Bits;
};

bool SameFormat(const TSubIcon& a, const TSubIcon& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
         a.GetBitsPerPixel() == b.GetBitsPerPixel();
}

}  // namespace

void SortImagesStandard(TSubIconList& list, std::string& message) {
  message.clear();
  std::vector<TSubIcon*> rest;
  for (int i = 0; i < list.Count(); ++i) rest.push_back(list.Get(i));
  std::vector<TSubIcon*> order;
  std::string missing;
  for (int bits : {4, 8, 32})
    for (int side : {48, 32, 24, 16}) {
      bool found = false;
      for (auto it = rest.begin(); it != rest.end(); ++it)
        if ((*it)->GetWidth() == side && (*it)->GetHeight() == side &&
            (*it)->Entry.BitCount == bits) {
          order.push_back(*it);
          rest.erase(it);
          found = true;
          break;
        }
      // The 24 pixel size is optional and is not reported. If the 16 pixel image at 8 bits is
      // absent, the text gets "16x16x8bpp".
      if (!found && side != 24)
        missing += (missing.empty() ? "" : ", ") + Format("%dx%dx%dbpp", side, side, bits);
    }
  order.insert(order.end(), rest.begin(), rest.end());
  Reorder(list, order);
  if (!missing.empty()) message = Format(Msg(19).c_str(), missing);
  if (!rest.empty()) message += (message.empty() ? "" : "\n") + Msg(18);
}

bool SortImagesVista(TSubIconList& list) {
  const int count = list.Count();
  if (count < 2) return false;
  const TSubIcon& first = *list.Get(0);
  bool differs = false, fits = false;
  std::vector<TFormat> before;
  std::vector<TSubIcon*> rest;
  for (int i = 0; i < count; ++i) {
    TSubIcon& image = *list.Get(i);
    differs = differs || !SameFormat(image, first);
    fits = fits || image.GetHeight() == first.GetWidth();
    before.push_back({image.GetWidth(), image.GetHeight(), image.GetBitsPerPixel()});
    rest.push_back(&image);
  }
  if (!differs || !fits) return false;
  std::vector<TSubIcon*> order;
  for (int bits : {4, 8, 32}) {
    // 257 lets 256 be the largest side. Lowering the limit to the side just taken makes the sizes
    // strictly fall: of 48, 48 and 32 the first 48 and the 32 are taken, and the second 48 stays
    // in rest.
    int limit = 257;
    for (;;) {
      auto best = rest.end();
      for (auto it = rest.begin(); it != rest.end(); ++it) {
        const int side = (*it)->GetWidth();
        if ((*it)->GetBitsPerPixel() == bits && side == (*it)->GetHeight() && side < limit &&
            (best == rest.end() || side > (*best)->GetWidth()))
          best = it;
      }
      if (best == rest.end()) break;
      limit = (*best)->GetWidth();
      order.push_back(*best);
      rest.erase(best);
    }
  }
  order.insert(order.end(), rest.begin(), rest.end());
  Reorder(list, order);
  for (int i = 0; i < count; ++i) {
    const TSubIcon& image = *list.Get(i);
    // Compares formats position by position, so exchanging two images of equal format does not
    // count as a change.
    if (image.GetWidth() != before[i].W || image.GetHeight() != before[i].H ||
        image.GetBitsPerPixel() != before[i].Bits)
      return true;
  }
  return false;
}
