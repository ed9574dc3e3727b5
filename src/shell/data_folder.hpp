#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace orvi::shell {
// What the shell found of the web view's data folder before the web view opened it.
struct DataFolderReport {
  bool writable = true;
  std::string problem;  // "full", "read-only" or "denied" when not writable
  std::string reason;   // the user's words for it
  std::string folder;
  bool stored = false;  // a non-empty page storage database is there
};

// Makes the folder, brings back from the kept copy what the web view lost of its page storage
// (a database deleted, emptied or damaged, or a document missing), keeps a new copy of each
// database now there, and tries a write of the size the web view's storage needs to open.
DataFolderReport prepare_data_folder(const std::string& folder);

// Whether the folder can take a write now, from its file system's flags and free room: cheap
// enough to ask after every change the page saves. `stored` is not looked at.
DataFolderReport data_folder_room(const std::string& folder);

// The web view's data folder: `identifier` under the user's data folder.
std::string data_folder_path(const std::string& identifier);

// The report as the page reads it from the bridge.
nlohmann::json report_json(const DataFolderReport& report);
}  // namespace orvi::shell
