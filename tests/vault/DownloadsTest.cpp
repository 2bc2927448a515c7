// Handing a file to the user: the download folder, numbered names on a clash, safe names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/DownloadFolder.h"
#include "platform/Downloads.h"
#include "tests/support/TempDir.h"

namespace orvane {
namespace {

// Reads the file's bytes as they are, so the contents written can be compared exactly.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Downloads, NameClashesGetNumberedAndNothingIsReplaced) {
  test::TempDir dir;
  // The folder does not exist yet. The first save creates it.
  const std::string folder = (dir.path() / "Téléchargements").string();  // made when missing
  const std::string name = "transactions-2025-03-26.csv";
  Result<std::string> first = saveDownloadIn(folder, name, "a");
  Result<std::string> second = saveDownloadIn(folder, name, "b");
  Result<std::string> third = saveDownloadIn(folder, name, "c");
  Result<std::string> bare = saveDownloadIn(folder, "notes", "d");
  Result<std::string> bare2 = saveDownloadIn(folder, "notes", "e");
  ASSERT_TRUE(first.ok() && second.ok() && third.ok() && bare.ok() && bare2.ok());
  EXPECT_EQ(*first, folder + "/transactions-2025-03-26.csv");
  // The number goes before the extension and grows with each clash, and earlier files are not
  // replaced.
  EXPECT_EQ(*second, folder + "/transactions-2025-03-26 (1).csv");
  EXPECT_EQ(*third, folder + "/transactions-2025-03-26 (2).csv");
  // With no extension, the number goes at the end.
  EXPECT_EQ(*bare2, folder + "/notes (1)");
  EXPECT_EQ(slurp(*first), "a");
  EXPECT_EQ(slurp(*third), "c");
}

TEST(Downloads, NamesFromThePageStayInTheFolder) {
  test::TempDir dir;
  const std::string folder = dir.path().string();
  // Path separators become '-' and leading dots are dropped, so the file stays directly in the
  // folder.
  EXPECT_EQ(*saveDownloadIn(folder, "../../evil.json", "x"), folder + "/-..-evil.json");
  EXPECT_EQ(*saveDownloadIn(folder, ".hidden", "x"), folder + "/hidden");
  // An empty name falls back to "téléchargement".
  EXPECT_EQ(*saveDownloadIn(folder, "", "x"), folder + "/téléchargement");
  EXPECT_FALSE(downloadFolder().empty());
}

}  // namespace
}  // namespace orvane
