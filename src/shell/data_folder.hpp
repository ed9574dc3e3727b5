#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace orvi::shell {
// What the shell found of the web view's data folder before the web view opened it.
struct DataFolderReport {
  bool writable = true;
  std::string problem;  // "full", "read-only" or "denied" when not writable
  std::string detail;   // the system's error text for "denied"; the page words the notice
  std::string folder;
  bool stored = false;  // a non-empty page storage database is there
};

// Makes the folder, brings back from the kept copy what the web view lost of its page storage
// (a database deleted, emptied or damaged, or a document missing), keeps a new copy of each
// database now there, and asks data_folder_room for what the web view's storage needs to open.
DataFolderReport prepare_data_folder(const std::string& folder);

// The one rule for whether the web view's storage can land a write: the folder is writable
// and has room for a stored text of `length` UTF-16 units with what the storage's log adds
// (0: room to open the storage). Cheap enough to ask after every change the page saves.
// `stored` is not looked at.
DataFolderReport data_folder_room(const std::string& folder, std::size_t length);

// The web view's data folder: `identifier` under the user's data folder.
std::string data_folder_path(const std::string& identifier);

// The report as the page reads it from the bridge.
nlohmann::json report_json(const DataFolderReport& report);
}  // namespace orvi::shell
