// Many host names that shorten to the same 8.3 form (a folder of camera photos, where every
// name begins IMG_20...): each still gets a DOS name of its own, the same one as the plain
// search for the lowest free "~N" gives, and DIR lists them all.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "command/dos_names.hpp"
#include "command/interpreter.hpp"

namespace zanfly {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> photoNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back("IMG_2024" + std::to_string(100000 + i) + ".jpg");
  }
  return names;
}

// The lowest free "~N" found by trying N = 1, 2, 3 ... for each name: what the names must be.
std::vector<std::string> lowestFreeByTrying(const std::vector<std::string>& host_names) {
  const std::vector<ShortName> given = assignShortNames(host_names);
  std::set<std::string> taken;
  std::vector<std::string> expected(host_names.size());
  std::vector<bool> shortened(host_names.size());
  for (std::size_t i = 0; i < given.size(); ++i) {
    std::string upper = host_names[i];
    for (char& c : upper) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    shortened[i] = given[i].text() != upper;
    if (!shortened[i]) {
      expected[i] = given[i].text();
      taken.insert(expected[i]);
    }
  }
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (!shortened[i]) {
      continue;
    }
    // The base cut for one digit, as the name alone gets it ("IMG_20~1"); longer numbers cut
    // it shorter still.
    const ShortName alone = assignShortNames({host_names[i]})[0];
    const std::string base = alone.base.substr(0, alone.base.rfind('~'));
    for (std::size_t n = 1;; ++n) {
      const std::string suffix = "~" + std::to_string(n);
      const ShortName candidate{base.substr(0, 8 - suffix.size()) + suffix, alone.ext};
      if (taken.insert(candidate.text()).second) {
        expected[i] = candidate.text();
        break;
      }
    }
  }
  return expected;
}

TEST(CollidingNames, EachOfManyCollidingNamesGetsTheLowestFreeNumber) {
  std::vector<std::string> names = photoNames(1200);
  // Names that already are DOS names, some of them where a shortened name would go.
  names.insert(names.begin() + 5, "IMG_20~3.JPG");
  names.insert(names.begin() + 700, "IMG_2~15.JPG");
  names.insert(names.begin() + 900, "IMG_~120.JPG");
  names.push_back("readme.txt");
  const std::vector<ShortName> given = assignShortNames(names);
  const std::vector<std::string> expected = lowestFreeByTrying(names);
  ASSERT_EQ(given.size(), expected.size());
  for (std::size_t i = 0; i < given.size(); ++i) {
    EXPECT_EQ(given[i].text(), expected[i]) << names[i];
  }
  EXPECT_EQ(given[5].text(), "IMG_20~3.JPG");
  EXPECT_EQ(given[0].text(), "IMG_20~1.JPG");
  EXPECT_EQ(given[2].text(), "IMG_20~4.JPG") << "~3 is an exact name's";
}

TEST(CollidingNames, FiftyThousandPhotosGetFiftyThousandDistinctNames) {
  const std::vector<std::string> names = photoNames(50000);
  const std::vector<ShortName> given = assignShortNames(names);
  std::set<std::string> distinct;
  for (const ShortName& name : given) {
    EXPECT_LE(name.base.size(), 8U);
    distinct.insert(name.text());
  }
  EXPECT_EQ(distinct.size(), names.size());
  EXPECT_EQ(given.back().text(), "IM~50000.JPG");
}

TEST(CollidingNames, DirListsAFolderOfFiftyThousandPhotos) {
  const fs::path dir = fs::temp_directory_path() / ("zanfly-photos-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const std::string& name : photoNames(50000)) {
    std::ofstream(dir / name);
  }
  DriveTable table;
  ASSERT_TRUE(table.mapDrive('C', dir.string()));
  CommandInterpreter interpreter(table);
  interpreter.runLine("dir");
  const std::string output = interpreter.takeOutput();
  fs::remove_all(dir);
  EXPECT_NE(output.find("50000 File(s)"), std::string::npos) << output.substr(output.size() - 200);
  // Each entry's line starts with its 12 name columns ("IM~50000 JPG").
  std::set<std::string> shown;
  for (std::size_t start = 0; start < output.size();) {
    std::size_t end = output.find("\r\n", start);
    end = end == std::string::npos ? output.size() : end;
    const std::string line = output.substr(start, end - start);
    if (line.size() > 12 && line.substr(9, 3) == "JPG") {
      shown.insert(line.substr(0, 12));
    }
    start = end + 2;
  }
  EXPECT_EQ(shown.size(), 50000U);
}

}  // namespace
}  // namespace zanfly
