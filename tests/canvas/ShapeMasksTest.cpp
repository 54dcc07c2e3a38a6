/*
 * Checks reading, writing and looking up shape masks kept in tagged containers. Helpers assemble
 * containers as raw strings, so a test can make the count, sizes or tag disagree with the data;
 * the fixture writes them to a scratch directory and the loaders read them back. Circle shapes go
 * into one global list that LoadShapeMask searches, while brushes go into a list the caller passes
 * in. Since the global list outlives a test, it is freed before and after each one. The last test
 * applies the same rules to the data files next to the program.
 */
#include "canvas/ShapeMasks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Lists.h"
#include "base/Paths.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"
#include "tests/common/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The caller owns the result, which can be moved straight into a TShapeMaskList.
std::unique_ptr<TListByte> Item(const Bytes& bytes) {
  auto item = std::make_unique<TListByte>();
  for (uint8_t b : bytes) item->Add(b);
  return item;
}

Bytes ItemBytes(const TListByte& item) { return Bytes(item.Items(), item.Items() + item.Count()); }

// A circle item of the given mask rows ('#' = 255).
Bytes Circle(uint8_t kind, uint8_t fill, const std::vector<std::string>& rows) {
  // Four header bytes come before one byte per pixel, row by row: {"##", "##"} gives 2, 2, kind,
  // fill and four times 255. The width is read from rows[0], so at least one row is needed.
  Bytes b{uint8_t(rows[0].size()), uint8_t(rows.size()), kind, fill};
  for (const std::string& row : rows)
    for (char c : row) b.push_back(c == '#' ? 255 : 0);
  return b;
}

// Negative values wrap to their unsigned form, so -1 is written as four 0xFF bytes, which the
// damaged size cases rely on.
std::string Le32(int32_t v) {
  std::string s(4, '\0');
  PutLE32(reinterpret_cast<uint8_t*>(s.data()), uint32_t(v));
  return s;
}

// A container written byte by byte: magic, tag, count, then the raw tail.
std::string Container(const std::string& tag, int32_t count, const std::string& tail,
                      const std::string& magic = "SHPS") {
  // The tag follows a single length byte, so "CIRCLE" makes a header of 4 + 1 + 6 + 4 = 15 bytes.
  // The count is not compared with the tail, which lets a test claim more items than it supplies.
  return magic + char(tag.size()) + tag + Le32(count) + tail;
}

std::string SizedItem(const Bytes& bytes) {
  return Le32(int32_t(bytes.size())) + std::string(bytes.begin(), bytes.end());
}

// Only the value 255 prints as '#'. A partly covered pixel such as 128 prints as '.' and fails a
// comparison with the expected text.
std::string Rows(const TBitmap& bitmap) {
  std::string s;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) s += bitmap.ScanLine(y)[x] == 255 ? '#' : '.';
    s += '\n';
  }
  return s;
}

// The ring has no gap between direct neighbours, so a flood fill from its centre stays inside.
const std::vector<std::string> kRing7 = {"..###..", ".#...#.", "#.....#", "#.....#",
                                         "#.....#", ".#...#.", "..###.."};

class ShapeMasksTest : public ::testing::Test {
protected:
  void SetUp() override { FreeCircleShapes(); }
  void TearDown() override { FreeCircleShapes(); }

  std::string File(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + name;
    testsupport::WriteFileBytes(path, bytes);
    return path;
  }
  // Loads a circles file holding one 1 x 1 outline, so that "kept" is visible.
  void LoadOneDot() {
    // A failed ASSERT here returns from this helper only; the calling test goes on.
    LoadCircleShapes(File("dot.shp", Container("CIRCLE", 1, SizedItem({1, 1, 0, 0, 255}))));
    ASSERT_NE(CircleShapes(), nullptr);
    ASSERT_EQ(CircleShapes()->size(), 1u);
  }

  std::string dir_ = testsupport::MakeScratchDir("shapes") + "/";
};

TEST_F(ShapeMasksTest, ContainersRoundTrip) {
  TShapeMaskList items;
  items.push_back(Item(Circle(ShapeKindOutline, 0, kRing7)));
  items.push_back(Item({}));  // written, but yields no entry
  items.push_back(Item(Circle(ShapeKindFilled, 0, {"##", "##"})));
  TMemoryStream stream;
  WriteShapeContainer(stream, CircleShapesTag, items);
  // Writing leaves the position at the end, so the reader has to be sent back to the start.
  stream.SetPosition(0);
  TShapeMaskList read;
  ASSERT_TRUE(ReadShapeContainer(stream, CircleShapesTag, read));
  // Three items are written and two come back, so items[2] is compared with read[1].
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(ItemBytes(*read[0]), ItemBytes(*items[0]));
  EXPECT_EQ(ItemBytes(*read[1]), ItemBytes(*items[2]));
  // Ending exactly at the end shows that the size field of the empty item was consumed as well.
  EXPECT_EQ(stream.Position(), stream.Size());

  TShapeMaskList brushes;
  // A brush is a square of weights: nine make a 3 by 3 brush and the single 7 a 1 by 1 one.
  brushes.push_back(Item({0, 9, 0, 9, 255, 9, 0, 9, 0}));
  brushes.push_back(Item({7}));
  TMemoryStream file;
  WriteShapeContainer(file, BrushesTag, brushes);
  std::string path = File("brushes.shp", std::string(file.Memory(), file.Memory() + file.Size()));
  TShapeMaskList loaded;
  loaded.push_back(Item({1}));  // replaced
  LoadBrushFile(path, loaded);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(ItemBytes(*loaded[0]), ItemBytes(*brushes[0]));
  EXPECT_EQ(ItemBytes(*loaded[1]), Bytes{7});
}

// Files that hold no container of the reader's tag change nothing.
TEST_F(ShapeMasksTest, ForeignAndTinyFilesLoadNothing) {
  const std::string brushItem = SizedItem({5});
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"nine", std::string("SHPS") + '\x00' + Le32(0)},  // exactly 9 bytes
      {"magic", Container("CIRCLE", 1, SizedItem({1, 1, 0, 0, 255}), "SHPZ")},
      {"tag", Container("BRUSH", 1, brushItem)},
      {"lower", Container("circle", 1, SizedItem({1, 1, 0, 0, 255}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reloaded for each case, so an earlier case cannot influence the next.
    LoadOneDot();
    LoadCircleShapes(File(c.name, c.bytes));
    ASSERT_NE(CircleShapes(), nullptr);
    EXPECT_EQ(CircleShapes()->size(), 1u);
  }
  // A missing file is not an error: nothing is raised and the loaded shapes stay.
  LoadCircleShapes(dir_ + "missing.shp");
  EXPECT_EQ(CircleShapes()->size(), 1u);

  TShapeMaskList brushes;
  brushes.push_back(Item({1}));
  LoadBrushFile(File("circletag", Container("CIRCLE", 1, brushItem)), brushes);
  LoadBrushFile(dir_ + "missing.shp", brushes);
  EXPECT_EQ(brushes.size(), 1u);
}

// Damaged containers: bad items are skipped, broken structure drops everything.
TEST_F(ShapeMasksTest, DamagedContainers) {
  // A complete item placed around the damage: its survival separates skipping one item from
  // dropping the whole container.
  const std::string dot = SizedItem({1, 1, 0, 0, 255});
  struct Case {
    const char* name;
    std::string bytes;
    // Zero differs from -1: a count of -5 leaves a list that exists but is empty, while a broken
    // structure leaves no list at all. Bad content costs only its own item: the short mask has 3
    // bytes where 2 * 2 = 4 are needed, and the dot after it is still read.
    int circles;  // items kept, -1 when the shapes are dropped
  } cases[] = {
      {"empty item between", Container("CIRCLE", 3, dot + Le32(0) + dot), 2},
      {"negative count", Container("CIRCLE", -5, dot), 0},
      {"count beyond data", Container("CIRCLE", 1000, dot), -1},
      {"negative size", Container("CIRCLE", 2, dot + Le32(-1) + dot), -1},
      {"size beyond data", Container("CIRCLE", 2, dot + Le32(6) + "\x01\x01\x00\x00\xff"), -1},
      {"huge size", Container("CIRCLE", 1, Le32(0x7FFFFFFF) + "\x01\x01\x00"), -1},
      {"short header", Container("CIRCLE", 2, SizedItem({2, 2, 0}) + dot), 1},
      {"zero width", Container("CIRCLE", 2, SizedItem({0, 1, 0, 0}) + dot), 1},
      {"short mask", Container("CIRCLE", 2, SizedItem({2, 2, 0, 0, 255, 255, 255}) + dot), 1},
      {"tag beyond data", std::string("SHPS") + '\x7f' + "CIRCLE" + Le32(0), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadOneDot();
    LoadCircleShapes(File("damaged", c.bytes));
    if (c.circles < 0) {
      // Dropping is total. With a negative size the first dot was complete, yet neither it nor the
      // previously loaded shapes remain.
      EXPECT_EQ(CircleShapes(), nullptr);
    } else {
      ASSERT_NE(CircleShapes(), nullptr);
      EXPECT_EQ(int(CircleShapes()->size()), c.circles);
    }
  }

  // Brushes: a square count of weights is needed; a broken container raises and empties.
  TShapeMaskList brushes;
  // The items have 3, 4, 8 and 1 weights; only 4 and 1 are square numbers, so two brushes remain.
  LoadBrushFile(File("squares", Container("BRUSH", 4,
                                          SizedItem({1, 2, 3}) + SizedItem({1, 2, 3, 4}) +
                                              SizedItem({9, 9, 9, 9, 9, 9, 9, 9}) +
                                              SizedItem({8}))),
                brushes);
  ASSERT_EQ(brushes.size(), 2u);
  EXPECT_EQ(ItemBytes(*brushes[0]), (Bytes{1, 2, 3, 4}));
  // The second item claims 9 bytes and has 2. Unlike the circle loader this one raises, and it
  // also clears the complete first item and the two brushes from before.
  EXPECT_THROW(LoadBrushFile(File("cut", Container("BRUSH", 2, SizedItem({4}) + Le32(9) + "ab")),
                             brushes),
               EReadError);
  EXPECT_TRUE(brushes.empty());
}

TEST_F(ShapeMasksTest, MaskLookup) {
  TBitmap bitmap(7, 7, pf8bit);
  EXPECT_FALSE(LoadShapeMask(bitmap, false));  // nothing loaded

  auto load = [&](const std::vector<Bytes>& items) {
    std::string tail;
    for (const Bytes& b : items) tail += SizedItem(b);
    LoadCircleShapes(File("lookup", Container("CIRCLE", int32_t(items.size()), tail)));
    ASSERT_NE(CircleShapes(), nullptr);
  };
  const std::string ring = "..###..\n.#...#.\n#.....#\n#.....#\n#.....#\n.#...#.\n..###..\n";
  const std::string disc = "..###..\n.#####.\n#######\n#######\n#######\n.#####.\n..###..\n";

  // An outline that may be filled gives the filled shape through a flood fill from (3, 3).
  load({Circle(ShapeKindOutline, 0x00, kRing7)});
  // A bitmap's size and the wanted kind select the mask. No filled item exists here, so the second
  // lookup has to derive the disc from the ring.
  ASSERT_TRUE(LoadShapeMask(bitmap, false));
  EXPECT_EQ(Rows(bitmap), ring);
  ASSERT_TRUE(LoadShapeMask(bitmap, true));
  EXPECT_EQ(Rows(bitmap), disc);
  // Its fill flag 0xFF forbids that.
  load({Circle(ShapeKindOutline, ShapeNoFill, kRing7)});
  EXPECT_FALSE(LoadShapeMask(bitmap, true));
  EXPECT_TRUE(LoadShapeMask(bitmap, false));

  // Of several matches of the kind the last wins; other sizes never match.
  load({Circle(ShapeKindFilled, 0, std::vector<std::string>(7, "#######")),
        Circle(ShapeKindFilled, 0, {"#"}),
        Circle(ShapeKindFilled, 0, std::vector<std::string>(7, "#.#.#.#"))});
  // The solid square comes first and the stripes last, so finding stripes shows that the search
  // does not stop at the first match. The 1 by 1 item between them has the wrong size.
  ASSERT_TRUE(LoadShapeMask(bitmap, true));
  std::string stripes;
  for (int i = 0; i < 7; ++i) stripes += "#.#.#.#\n";
  EXPECT_EQ(Rows(bitmap), stripes);
  // Derivation works one way only: a filled shape does not supply an outline.
  EXPECT_FALSE(LoadShapeMask(bitmap, false));

  // A bitmap beyond 255 pixels, or one that is not 8-bit, matches nothing.
  TBitmap wide(256, 1, pf8bit);
  // Item dimensions are single bytes, and 256 cut to a byte would be 0.
  EXPECT_FALSE(LoadShapeMask(wide, false));
  TBitmap colour(7, 7, pf24bit);
  EXPECT_FALSE(LoadShapeMask(colour, true));
}

// The files the build generates read back with these rules: every size of 1..32 has an
// outline and a filled ellipse, both symmetric, the outline being the filled shape's rim.
TEST_F(ShapeMasksTest, GeneratedFilesReadBack) {
  LoadCircleShapes(GetProgramFolder() + "data/circles.shp");
  ASSERT_NE(CircleShapes(), nullptr);
  for (int h = 1; h <= 32; ++h) {
    for (int w = 1; w <= 32; ++w) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      TBitmap outline(w, h, pf8bit), filled(w, h, pf8bit);
      ASSERT_TRUE(LoadShapeMask(outline, false));
      ASSERT_TRUE(LoadShapeMask(filled, true));
      // Positions outside the bitmap count as off, so filled pixels on the border belong to the
      // rim. In a 1 by 1 shape the outline therefore equals the filled shape.
      auto on = [](const TBitmap& b, int x, int y) {
        return x >= 0 && y >= 0 && x < b.Width() && y < b.Height() && b.ScanLine(y)[x] == 255;
      };
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          ASSERT_EQ(on(filled, x, y), on(filled, w - 1 - x, y));
          ASSERT_EQ(on(filled, x, y), on(filled, x, h - 1 - y));
          // A rim pixel is filled and has at least one of its four direct neighbours off; diagonal
          // neighbours do not count.
          bool rim = on(filled, x, y) && !(on(filled, x - 1, y) && on(filled, x + 1, y) &&
                                           on(filled, x, y - 1) && on(filled, x, y + 1));
          ASSERT_EQ(on(outline, x, y), rim) << x << "," << y;
        }
        // Every row and column of the box is reached.
        ASSERT_TRUE(on(filled, w / 2, y));
      }
      // The middle row must span the full width, as the middle column above spans the full height.
      for (int x = 0; x < w; ++x) ASSERT_TRUE(on(filled, x, h / 2));
    }
  }

  TShapeMaskList brushes;
  LoadBrushFile(GetProgramFolder() + "data/brushes.shp", brushes);
  ASSERT_GE(brushes.size(), 10u);
  for (const auto& brush : brushes) {
    int side = BrushSide(brush->Count());
    // Confirms that the weights form a complete square, which the row and column indexing below
    // depends on.
    ASSERT_EQ(side * side, brush->Count());
    // An odd side gives a single centre weight: for side 3 it is index 1 * 3 + 1 = 4.
    ASSERT_EQ(side % 2, 1);
    const uint8_t* w = brush->Items();
    uint8_t centre = w[(side / 2) * side + side / 2];
    EXPECT_EQ(centre, 255);
    for (int r = 0; r < side; ++r)
      for (int c = 0; c < side; ++c) {
        EXPECT_LE(w[r * side + c], centre);
        // Compares a weight with the one a quarter turn further on. For side 3, (0, 1) is compared
        // with (1, 2), and (0, 0) with (0, 2).
        EXPECT_EQ(w[r * side + c], w[c * side + (side - 1 - r)]);  // quarter-turn symmetric
      }
  }
}

}  // namespace
