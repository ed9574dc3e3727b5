#pragma once
// A copy of the web view's local-storage database that shares no file with it, taken with
// SQLite's online backup, and the rules for bringing the live one back from it.
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"

namespace orvi::shell {
// The page's two documents: each written whole at every change and never removed by the
// page, so one that a database lacks was lost, not deleted. A profile deleted in the program
// is a newer document, never a missing one.
inline constexpr std::array<std::string_view, 2> kDocumentKeys = {"orvi.profiles", "orvi.settings"};

// What a local-storage database holds, read through SQLite with its log and nothing written.
struct StorageContents {
  enum class State {
    missing,   // no database there
    damaged,   // not a database SQLite can read
    unknown,   // could not be opened now (locked, no room for its index): leave it alone
    readable,  // `keys` are its items' keys (none: empty)
  };
  State state = State::missing;
  std::set<std::string> keys;
};
StorageContents read_storage(const std::filesystem::path& database);

enum class Restored { nothing, whole, documents };
// Before the web view opens `live`: a live database that is missing, damaged or empty comes
// back whole from `kept` (its stale log and index go first); one that lacks a document `kept`
// holds gets that document back and keeps everything else it has.
expected<Restored, std::string> restore_storage(const std::filesystem::path& live,
                                                const std::filesystem::path& kept);

// Replaces `kept` with a consistent copy of `live`, safe while the web view writes to it.
// Answers false, keeping the old copy, when `live` holds nothing; a document `live` lacks
// stays as the old copy had it. Written beside `kept` and renamed over it, so a failure (a
// full disk) leaves the old copy whole.
expected<bool, std::string> keep_storage(const std::filesystem::path& live,
                                         const std::filesystem::path& kept);

// Where the kept copies live: inside the data folder, mirroring the live databases' paths.
inline constexpr std::string_view kKeptFolder = "kept-storage";
// The web view's local-storage databases under `folder`, relative to it (the kept copies
// left out).
std::vector<std::filesystem::path> storage_databases(const std::filesystem::path& folder);

// Keeps a copy of each database under the data folder a moment after its writes have
// stopped, on a thread of its own (a backup waits on the disk, never on the window's thread).
class StorageKeeper {
 public:
  struct Timing {
    std::chrono::milliseconds poll{1000};  // how often the files are looked at
    int quiet_polls = 1;                   // unchanged looks before a copy is taken
    int busy_polls = 10;                   // a copy is taken anyway after this many changing looks
  };
  StorageKeeper(std::filesystem::path folder, Timing timing);
  explicit StorageKeeper(std::filesystem::path folder)
      : StorageKeeper(std::move(folder), Timing{}) {}
  // Ends the thread; one stuck on the disk is left to end with the process.
  ~StorageKeeper();
  StorageKeeper(const StorageKeeper&) = delete;
  StorageKeeper& operator=(const StorageKeeper&) = delete;
  // One last look and copy, waited for no longer than `bound`.
  void finish(std::chrono::milliseconds bound);
  // Copies taken so far.
  int copies() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};
}  // namespace orvi::shell
