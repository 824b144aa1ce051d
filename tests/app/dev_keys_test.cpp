// The help's list of dev mode's keys and the README's dev-mode key table are
// the same rows in the same order.
#include "app/dev_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace moxa::app {
namespace {

std::string Trim(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string WithoutBackticks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
  return text;
}

// The rows of the first "| Key | Effect |" table after the line that starts
// dev mode, as "keys | effect" with the Markdown's backticks dropped.
std::vector<std::string> ReadmeDevKeys() {
  std::ifstream readme(std::string(MOXA_SOURCE_DIR) + "/README.md");
  EXPECT_TRUE(readme.good());
  std::vector<std::string> rows;
  std::string line;
  bool devMode = false, inTable = false;
  while (std::getline(readme, line)) {
    if (line.find("moxa-demo --dev") != std::string::npos) devMode = true;
    if (!devMode) continue;
    if (line == "| Key | Effect |") {
      inTable = true;
      continue;
    }
    if (!inTable || line.rfind("|---", 0) == 0) continue;
    if (line.rfind("| ", 0) != 0) break;
    const size_t middle = line.find(" | ");
    rows.push_back(WithoutBackticks(Trim(line.substr(2, middle - 2))) + " | " +
                   WithoutBackticks(Trim(line.substr(middle + 3, line.size() - middle - 5))));
  }
  return rows;
}

TEST(DevKeysTest, TheReadmeTableListsEveryKeyOfTheHelpInItsOrder) {
  std::vector<std::string> help;
  for (const TKeyHelp& key : DevKeys()) help.push_back(std::string(key.Keys) + " | " + key.Effect);
  EXPECT_EQ(ReadmeDevKeys(), help);
}

}  // namespace
}  // namespace moxa::app
