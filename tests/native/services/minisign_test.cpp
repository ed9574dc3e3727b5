// Signatures made by the real minisign tool with a key pair made for this run.
#include "shell/services/minisign.hpp"

#include <gtest/gtest.h>

#include "shell/services/base64.hpp"
#include "support.hpp"

namespace orvi::shell::services {
namespace {
using test::MinisignKey;

// Views the string's bytes as unsigned without copying them. The string must outlive the span.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Each test gets a temporary folder holding update.bin, a freshly made key pair in key, and the
// file's contents in data. Signing reads the file from disk, while verification checks the
// in-memory copy.
class MinisignTest : public ::testing::Test {
 protected:
  MinisignTest() {
    // 5,000 'x' bytes plus the 15-byte tail make a 5,015-byte file.
    data = std::string(5000, 'x') + "the new program";
    test::write_file(dir.file("update.bin"), data);
  }
  // Parses the key, then the signature, then verifies. The first parse error is returned, so a
  // test can tell which stage refused.
  expected<void, std::string> verify(const MinisignKey& k, const std::string& sig_b64,
                                     const std::string& file_data) {
    auto key = parse_minisign_public_key(k.public_key_base64());
    if (!key) return unexpected(key.error());
    auto sig = parse_minisign_signature(sig_b64);
    if (!sig) return unexpected(sig.error());
    return verify_minisign(*key, *sig, bytes(file_data));
  }
  // The .sig file's lines, to tamper with one and put it back together.
  static std::vector<std::string> lines_of(const std::string& sig_b64) {
    // Splits the decoded text on '\n'. A final newline gives no empty last line, because the loop
    // stops at text.size(); "a\nb\n" gives {"a", "b"}: the first piece ends at 1, the second at 3,
    // and at becomes 4, which equals the size.
    auto text = *base64_decode(sig_b64);
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  }
  // The inverse of lines_of: it ends every line with '\n' and base64-wraps the whole text again.
  static std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return base64_encode(text);
  }
  // Flipping the low bit of the last decoded byte changes the content but leaves valid base64 of
  // the same length, so the parse still succeeds and only the signature check can refuse it.
  static std::string flip_last_byte_of_line(const std::string& line) {
    auto raw = *base64_decode(line);
    // Requires a non-empty decoded line, or back() has no byte to refer to.
    raw.back() ^= 1;
    return base64_encode(raw);
  }

  test::TempDir dir;
  MinisignKey key;
  std::string data;
};

TEST_F(MinisignTest, accepts_prehashed_and_legacy_signatures_of_the_file) {
  // Covers both signature forms: the default prehashed one and the legacy one, which signs the
  // file directly.
  for (bool legacy : {false, true}) {
    auto sig_b64 = key.sign(dir.file("update.bin"), legacy);
    auto sig = parse_minisign_signature(sig_b64);
    ASSERT_TRUE(sig) << sig.error();
    // The parsed prehashed flag must reflect the form that was signed.
    EXPECT_EQ(sig->prehashed, !legacy);
    // The helper's trusted comment must come through parsing unchanged.
    EXPECT_EQ(sig->trusted_comment, "timestamp:1 file:update");
    auto ok = verify(key, sig_b64, data);
    EXPECT_TRUE(ok) << (legacy ? "legacy: " : "prehashed: ") << ok.error();
  }
}

TEST_F(MinisignTest, refuses_a_changed_file_another_key_and_tampered_signatures) {
  auto good = key.sign(dir.file("update.bin"));
  MinisignKey other;
  auto lines = lines_of(good);
  // A .sig has four lines: untrusted comment, signature, trusted comment, global signature. Each
  // case below replaces one of them.
  ASSERT_EQ(lines.size(), 4u);
  auto with_line = [&](size_t i, std::string value) {
    auto copy = lines;
    copy[i] = std::move(value);
    return join(copy);
  };
  std::string tampered = data;
  // Changes one byte inside the run of 'x', keeping the length the same.
  tampered[100] = 'y';
  struct Case {
    const char* what;
    // A reference is enough because key and other both outlive the loop.
    const MinisignKey& k;
    std::string sig, file, error;
  } cases[] = {
      {"changed file", key, good, tampered, "the signature does not match the file"},
      {"longer file", key, good, data + "!", "the signature does not match the file"},
      {"other key", other, good, data, "the signature was made with another key"},
      {"signature bytes", key, with_line(1, flip_last_byte_of_line(lines[1])), data,
       "the signature does not match the file"},
      {"trusted comment", key, with_line(2, "trusted comment: timestamp:2 file:update"), data,
       "the trusted comment's signature does not match"},
      {"global signature", key, with_line(3, flip_last_byte_of_line(lines[3])), data,
       "the trusted comment's signature does not match"},
  };
  for (const auto& c : cases) {
    auto r = verify(c.k, c.sig, c.file);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
}

TEST_F(MinisignTest, names_malformed_signature_and_key_files) {
  // The decoded signature line is the base for the truncated and mislabelled variants.
  auto lines = lines_of(key.sign(dir.file("update.bin")));
  auto raw_sig = *base64_decode(lines[1]);
  struct Case {
    const char* what;
    std::string sig, error;
  } cases[] = {
      {"not base64", "@@@", "the signature is not valid base64"},
      {"no comment line", join({lines[1], lines[2], lines[3], ""}),
       "the signature is not a minisign file"},
      {"too few lines", join({lines[0], lines[1]}), "the signature is not a minisign file"},
      {"short signature line",
       join({lines[0], base64_encode(raw_sig.substr(0, 40)), lines[2], lines[3]}),
       "the signature line is malformed"},
      {"unknown algorithm",
       join({lines[0], base64_encode("EX" + raw_sig.substr(2)), lines[2], lines[3]}),
       "the signature uses an unknown algorithm"},
      {"no trusted comment", join({lines[0], lines[1], "comment: x", lines[3]}),
       "the signature has no trusted comment"},
      {"short global signature", join({lines[0], lines[1], lines[2], base64_encode("abc")}),
       "the global signature is malformed"},
  };
  for (const auto& c : cases) {
    auto r = parse_minisign_signature(c.sig);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
  // An empty key fails at the first check, not the base64 check.
  EXPECT_EQ(parse_minisign_public_key("").error(), "the public key is not a minisign file");
  // The file is valid base64 with a comment line, but its key line is not an Ed25519 key.
  EXPECT_EQ(parse_minisign_public_key(base64_encode("untrusted comment: k\nRWQ=\n")).error(),
            "the public key is not a minisign Ed25519 key");
  // A key file's own line, not wrapped in base64 as the setting must be.
  auto pub_text = test::read_file(key.dir.file("key.pub"));
  // The setting expects the whole key file base64-wrapped, so the raw file text fails at the
  // base64 step first.
  EXPECT_EQ(parse_minisign_public_key(pub_text).error(), "the public key is not valid base64");
}
}  // namespace
}  // namespace orvi::shell::services
