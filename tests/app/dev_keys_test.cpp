// The help's list of dev mode's keys, the README's dev-mode key table and the
// manual page's DEV MODE KEYS section are the same rows in the same order.
#include "app/dev_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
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

std::vector<std::string> HelpRows() {
  std::vector<std::string> help;
  for (const TKeyHelp& key : DevKeys()) help.push_back(std::string(key.Keys) + " | " + key.Effect);
  return help;
}

TEST(DevKeysTest, TheReadmeTableListsEveryKeyOfTheHelpInItsOrder) { EXPECT_EQ(ReadmeDevKeys(), HelpRows()); }

// Text as roff prints it: a backslash is "\e", a hyphen "\-", and a line that
// would start with a control character starts with "\&".
std::string Roff(const std::string& text) {
  std::string roff = text[0] == '.' || text[0] == '\'' ? "\\&" : "";
  for (const char c : text) roff += c == '\\' ? std::string("\\e") : c == '-' ? std::string("\\-") : std::string(1, c);
  return roff;
}

std::string FromRoff(std::string roff) {
  for (const auto& [escape, text] : std::vector<std::pair<std::string, std::string>>{
           {"\\&", ""}, {"\\-", "-"}, {"\\e", "\\"}}) {
    for (size_t at = roff.find(escape); at != std::string::npos; at = roff.find(escape, at + text.size()))
      roff.replace(at, escape.size(), text);
  }
  return roff;
}

// The section's tagged paragraphs (".TP", ".B keys", the effect on one line)
// as "keys | effect"; what follows the last of them is not a key.
std::vector<std::string> ManualPageDevKeys(const std::string& page) {
  const size_t start = page.find("\n.SH DEV MODE KEYS\n");
  EXPECT_NE(start, std::string::npos) << "the page has no DEV MODE KEYS section";
  std::istringstream section(page.substr(start + 1, page.find("\n.SH ", start + 1) - start));
  std::vector<std::string> rows;
  std::string line, keys, effect;
  while (std::getline(section, line)) {
    if (line != ".TP") continue;
    if (!std::getline(section, keys) || keys.rfind(".B ", 0) != 0 || !std::getline(section, effect)) {
      ADD_FAILURE() << "a .TP not followed by \".B keys\" and the effect: " << keys;
      break;
    }
    rows.push_back(FromRoff(keys.substr(3)) + " | " + FromRoff(effect));
  }
  return rows;
}

// The page is written by hand; when a key changes, this test prints the
// section's rows as they must read.
TEST(DevKeysTest, TheManualPageListsEveryKeyOfTheHelpInItsOrder) {
  std::ifstream file(std::string(MOXA_SOURCE_DIR) + "/packaging/moxa-demo.1");
  ASSERT_TRUE(file) << "packaging/moxa-demo.1";
  const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string roff;
  for (const TKeyHelp& key : DevKeys()) roff += ".TP\n.B " + Roff(key.Keys) + "\n" + Roff(key.Effect) + "\n";
  EXPECT_EQ(ManualPageDevKeys(page), HelpRows()) << "the section's rows should be:\n" << roff;
}

}  // namespace
}  // namespace moxa::app
