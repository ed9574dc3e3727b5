// What an update install and a page fetch cost before any byte moves: verifying a signed
// download, and checking a URL against the scope.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "shell/services/minisign.hpp"
#include "shell/services/url_scope.hpp"

namespace {
using namespace orvi::shell::services;

// A key and signature made with libsodium in the minisign layout (no tool needed here).
struct Signed {
  MinisignPublicKey key;
  MinisignSignature sig;
  std::vector<std::uint8_t> data;
};

// Fills `size` random bytes and makes a fresh key pair. Key and signature share one random key id.
// When prehashed, the 64-byte BLAKE2b digest of the data is signed; otherwise the data itself is.
Signed make_signed(std::size_t size, bool prehashed) {
  // Without libsodium none of these benchmarks can run, so the process stops.
  if (sodium_init() < 0) std::abort();
  Signed s;
  s.data.resize(size);
  randombytes_buf(s.data.data(), size);
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret{};
  crypto_sign_keypair(s.key.key.data(), secret.data());
  randombytes_buf(s.key.key_id.data(), s.key.key_id.size());
  s.sig.key_id = s.key.key_id;
  s.sig.prehashed = prehashed;
  std::array<std::uint8_t, 64> digest{};
  crypto_generichash(digest.data(), digest.size(), s.data.data(), s.data.size(), nullptr, 0);
  if (prehashed) {
    crypto_sign_detached(s.sig.signature.data(), nullptr, digest.data(), digest.size(),
                         secret.data());
  } else {
    crypto_sign_detached(s.sig.signature.data(), nullptr, s.data.data(), s.data.size(),
                         secret.data());
  }
  s.sig.trusted_comment = "timestamp:1";
  // The global signature covers the signature bytes followed by the trusted comment text.
  std::vector<std::uint8_t> global(s.sig.signature.begin(), s.sig.signature.end());
  global.insert(global.end(), s.sig.trusted_comment.begin(), s.sig.trusted_comment.end());
  crypto_sign_detached(s.sig.global_signature.data(), nullptr, global.data(), global.size(),
                       secret.data());
  return s;
}

void BM_verify_update(benchmark::State& state) {
  // range(0) is MiB and shifting by 20 gives bytes, so 16 becomes 16,777,216. Any nonzero range(1)
  // asks for a prehashed signature.
  auto s = make_signed(static_cast<std::size_t>(state.range(0)) << 20, state.range(1) != 0);
  for (auto _ : state) {
    auto ok = verify_minisign(s.key, s.sig, s.data);
    if (!ok) state.SkipWithError(ok.error().c_str());
  }
  // Total bytes verified, which lets the report show throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(s.data.size()));
}
// Sizes in MiB of a program download; prehashed (1) and legacy (0) signatures.
BENCHMARK(BM_verify_update)
    ->Args({16, 1})
    ->Args({64, 1})
    ->Args({16, 0})
    ->Unit(benchmark::kMillisecond);

void BM_url_scope_check(benchmark::State& state) {
  // Three rules: one for HTTPS on a single host under /api/, and two for plain HTTP on local hosts
  // with any port.
  const std::vector<ScopeRule> scope = {{"https", "discord.com", "", "/api/"},
                                        {"http", "localhost", "*", "/"},
                                        {"http", "127.0.0.1", "*", "/"}};
  // A URL inside the first rule, one whose text before '@' looks like the allowed host, and a
  // local address with a port.
  const std::string urls[] = {"https://discord.com/api/v10/applications/1316504418738716732/rpc",
                              "https://discord.com@evil.example/api/", "http://127.0.0.1:1420/"};
  for (auto _ : state) {
    for (const auto& u : urls) benchmark::DoNotOptimize(check_url_scope(u, scope));
  }
  // Three items per iteration, one for each URL in the array.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 3);
}
BENCHMARK(BM_url_scope_check);
}  // namespace
