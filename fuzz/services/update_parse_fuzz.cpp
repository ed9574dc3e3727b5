// The updater's parsers get text from the network: the manifest, the signature inside it,
// and versions. None may crash or hang on any input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/services/minisign.hpp"
#include "shell/services/semver.hpp"
#include "shell/services/update_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvi::shell::services;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto m = parse_update_manifest(text, "linux-x86_64")) {
    (void)parse_minisign_signature(m->signature);
  }
  (void)parse_semver(text);
  (void)parse_minisign_public_key(text);
  if (auto sig = parse_minisign_signature(text)) {
    MinisignPublicKey key;
    key.key_id = sig->key_id;
    (void)verify_minisign(key, *sig, {data, size});
    if (auto a = parse_semver(sig->trusted_comment)) (void)compare_semver(*a, *a);
  }
  return 0;
}
