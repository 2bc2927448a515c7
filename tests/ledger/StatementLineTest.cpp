// A statement line written straight as text is byte for byte the text of its JSON value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/JsonText.h"
#include "ledger/StatementLine.h"

namespace orvane {
namespace {

TEST(StatementLine, TextWrittenDirectlyIsTheTextOfItsValue) {
  const StatementLine lines[] = {
      {"2025-01-05", -12.5, "CB CAFÉ « NOIR »", "2025-01-05|-12.5|cb cafe"},
      {"", 0.1 + 0.2, "", ""},
      {"2025-02-01", -0.0, "quote \" backslash \\ tab \t nl \n ctl \x01", "h"},
      {"2025-02-01", 1e21, "x", "y"},
      {"2025-02-01", 1e-7, "x", "y"},
      {"2025-02-01", std::numeric_limits<double>::quiet_NaN(), "x", "y"},
      {"2025-02-01", -std::numeric_limits<double>::infinity(), "x", "y"},
  };
  for (const StatementLine& line : lines) {
    for (int depth : {0, 2}) {
      std::string expected;
      appendJsonText(expected, line.toJson(), depth);
      std::string direct;
      line.appendJsonText(direct, depth);
      EXPECT_EQ(direct, expected) << line.libelle << " at depth " << depth;
    }
  }
}

}  // namespace
}  // namespace orvane
