// The event names of the shell and of its tray menu against tests/contracts/events.json,
// the list the interface's names are checked against too.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "lib/tray_menu.hpp"
#include "shell/page_events.hpp"

namespace {
// Reads the file whose path the build supplies as ORVI_EVENT_CONTRACT and returns each entry's
// "name" in file order. A missing file, bad JSON or an entry without "name" makes nlohmann::json
// throw, which fails the calling test.
std::vector<std::string> contract_names() {
  std::ifstream in(ORVI_EVENT_CONTRACT);
  const auto contract = nlohmann::json::parse(in);
  std::vector<std::string> names;
  for (const auto& e : contract.at("events")) names.push_back(e.at("name").get<std::string>());
  return names;
}

TEST(event_contract, the_shell_names_exactly_the_listed_events) {
  const std::vector<std::string> ours(orvi::shell::page_events::all.begin(),
                                      orvi::shell::page_events::all.end());
  // Compares vectors, so the shell's list must match the contract in the same order and with the
  // same count, not only as a set.
  EXPECT_EQ(ours, contract_names());
}

TEST(event_contract, the_tray_menu_sends_only_listed_events_and_names_each_item_once) {
  const auto names = contract_names();
  // std::less<> makes the set transparent, so contains can look up row.action.event without first
  // building a std::string.
  const std::set<std::string, std::less<>> listed(names.begin(), names.end());
  std::set<std::string_view> ids;
  for (const auto& row : orvi::app::tray_menu) {
    SCOPED_TRACE(std::string(row.id));
    // A row with an empty id is a separator and must have no text. It skips the duplicate check,
    // so any number of separators may appear.
    if (row.id.empty()) {
      EXPECT_EQ(row.text, "");  // a separator
      continue;
    }
    // insert returns false in second when the id is already present, which flags an item named
    // twice.
    EXPECT_TRUE(ids.insert(row.id).second);
    EXPECT_NE(row.text, "");
    // An item with no event sends nothing, so it needs no contract entry.
    if (!row.action.event.empty()) {
      EXPECT_TRUE(listed.contains(row.action.event)) << row.action.event;
    }
  }
}
}  // namespace
