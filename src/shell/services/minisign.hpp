#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace orvi::shell::services {
// A minisign public key: the ".pub" file's key line ("Ed", key id, Ed25519 key).
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A minisign ".sig" file: the signature line ("ED" prehashed with BLAKE2b-512, or legacy "Ed"),
// the trusted comment and the global signature over signature + trusted comment.
struct MinisignSignature {
  bool prehashed = true;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Both take the file's text as base64 (the form the updater's key and manifests carry).
expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view base64_file);
expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view base64_file);

// Checks the key id, the signature over the data and the global signature.
expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                            const MinisignSignature& signature,
                                            std::span<const std::uint8_t> data);
}  // namespace orvi::shell::services
