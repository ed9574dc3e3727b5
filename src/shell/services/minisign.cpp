/*
 * Parses minisign public-key and signature files, each given as base64 of the file's whole text,
 * and checks data against them with libsodium's Ed25519. file_lines undoes the outer base64,
 * splits the text into lines and requires the untrusted comment first. The two parsers then
 * base64-decode their key or signature line and copy fixed-offset slices into arrays.
 * verify_minisign takes a parsed key and signature: it compares key ids, checks the signature over
 * the data (or over its BLAKE2b digest when prehashed), then checks the global signature over the
 * signature bytes followed by the trusted comment.
 */
#include "shell/services/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "shell/services/base64.hpp"
#include "shell/services/sodium_init.hpp"

namespace orvi::shell::services {
namespace {
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Splits on '\n' and trims one trailing '\r' so CRLF files parse the same. A final newline adds no
// empty line because the loop stops once text is empty: "a\nb\n" gives {"a","b"}. Inner blank
// lines are kept: "a\n\nb" gives {"a","","b"}.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The outer base64 holds a text file; its lines are what minisign wrote.
expected<std::vector<std::string>, std::string> file_lines(std::string_view base64_file,
                                                           std::string_view what,
                                                           std::size_t wanted) {
  auto text = base64_decode(base64_file);
  if (!text) return unexpected("the " + std::string(what) + " is not valid base64");
  std::vector<std::string> lines;
  for (auto line : split_lines(*text)) lines.emplace_back(line);
  // Testing the size first keeps lines[0] in range. The key file needs 2 lines (comment, key); the
  // signature file needs 4 (comment, signature, trusted comment, global signature).
  if (lines.size() < wanted || !lines[0].starts_with(kUntrusted)) {
    return unexpected("the " + std::string(what) + " is not a minisign file");
  }
  return lines;
}

// Copies exactly N bytes. Callers pass slices whose length the earlier size checks already
// guarantee.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::copy_n(bytes.begin(), N, out.begin());
}
}  // namespace

expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view base64_file) {
  auto lines = file_lines(base64_file, "public key", 2);
  if (!lines) return unexpected(lines.error());
  auto raw = base64_decode((*lines)[1]);
  // The key line decodes to 2 + 8 + 32 = 42 bytes: the "Ed" tag, the key id at offset 2 and the
  // 32-byte key at offset 10.
  if (!raw || raw->size() != 2 + 8 + 32 || !raw->starts_with("Ed")) {
    return unexpected(std::string("the public key is not a minisign Ed25519 key"));
  }
  MinisignPublicKey key;
  copy_into(key.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view base64_file) {
  auto lines = file_lines(base64_file, "signature", 4);
  if (!lines) return unexpected(lines.error());
  auto raw = base64_decode((*lines)[1]);
  // The signature line decodes to 74 bytes: a two-byte tag, the key id at offset 2 and the 64-byte
  // signature at offset 10. The tag "ED" sets prehashed and "Ed" clears it.
  if (!raw || raw->size() != 2 + 8 + 64) {
    return unexpected(std::string("the signature line is malformed"));
  }
  MinisignSignature sig;
  if (raw->starts_with("ED")) {
    sig.prehashed = true;
  } else if (raw->starts_with("Ed")) {
    sig.prehashed = false;
  } else {
    return unexpected(std::string("the signature uses an unknown algorithm"));
  }
  copy_into(sig.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(sig.signature, std::string_view(*raw).substr(10, 64));
  if (!(*lines)[2].starts_with(kTrusted)) {
    return unexpected(std::string("the signature has no trusted comment"));
  }
  // The text after the prefix is kept verbatim, because the global signature is checked over these
  // exact bytes.
  sig.trusted_comment = (*lines)[2].substr(kTrusted.size());
  auto global = base64_decode((*lines)[3]);
  if (!global || global->size() != 64) {
    return unexpected(std::string("the global signature is malformed"));
  }
  copy_into(sig.global_signature, *global);
  return sig;
}

expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                            const MinisignSignature& sig,
                                            std::span<const std::uint8_t> data) {
  // Initialises libsodium before any crypto call; the process aborts if that fails.
  ensure_sodium();
  // A key id mismatch is rejected before any signature work is done.
  if (key.key_id != sig.key_id) {
    return unexpected(std::string("the signature was made with another key"));
  }
  int verified;
  if (sig.prehashed) {
    // crypto_generichash_BYTES_MAX gives the 64-byte digest and no hashing key is passed. A
    // prehashed signature covers this digest rather than the data itself.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(),
                                           key.key.data());
  } else {
    verified =
        crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (verified != 0) return unexpected(std::string("the signature does not match the file"));
  // The global message is the 64 signature bytes followed directly by the trusted comment, with no
  // separator. It is checked only after the data signature has passed.
  std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return unexpected(std::string("the trusted comment's signature does not match"));
  }
  return {};
}
}  // namespace orvi::shell::services
