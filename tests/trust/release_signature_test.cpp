// Release signatures checked as Setup checks them, against keys made for the
// tests next to the test certificates.
#include "list/release_signature.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "publisher/release_signing.hpp"

namespace tolva::list {
namespace {

std::string read_key(const std::string& name) {
  std::ifstream in(std::filesystem::path(TOLVA_TEST_CERTS_DIR) / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string kBuildA = "0123456789abcdef0123456789abcdef01234567";
const std::string kBuildB = "89abcdef0123456789abcdef0123456789abcdef";

class ReleaseSignature : public ::testing::Test {
 protected:
  std::string sign(std::string_view message, const std::string& key = "release-signing") {
    auto signature = tools::sign_release_message(message, read_key(key));
    EXPECT_TRUE(signature) << signature.error();
    return signature.value_or("");
  }
  const std::vector<std::string> keys{read_key("release-signing.pub.pem")};
};

TEST_F(ReleaseSignature, AcceptsWhatThePublisherSigned) {
  const std::string pointer = signed_pointer_message(R"({"stable": {"build": ")" + kBuildA + R"(", "version": "1.0.0"}})");
  const std::string signature = sign(pointer);
  EXPECT_EQ(signature.size(), 89u);
  EXPECT_TRUE(check_release_signature(pointer, signature, keys));
  // Lines may end in CRLF, and while keys are rotated a file carries one
  // signature per key: any one that verifies will do.
  const std::string crlf = signature.substr(0, 88) + "\r\n";
  EXPECT_TRUE(check_release_signature(pointer, crlf, keys));
  EXPECT_TRUE(check_release_signature(pointer, sign(pointer, "other-signing") + signature, keys));
  const std::vector<std::string> rotated{read_key("other-signing.pub.pem"), keys[0]};
  EXPECT_TRUE(check_release_signature(pointer, signature, rotated));
}

// Lines that aren't signatures are passed over wherever they stand, so that a
// publisher can add comments or a later format without failing Setups
// already out there.
TEST_F(ReleaseSignature, LinesThatAreNotSignaturesArePassedOver) {
  const std::string pointer = signed_pointer_message(R"({"stable": {"build": ")" + kBuildA + R"(", "version": "1.0.0"}})");
  const std::string signature = sign(pointer);
  const std::string line = signature.substr(0, 88);
  for (const std::string& file : {"# signed on the offline machine\n" + signature,
                                  "ed448:" + std::string(114, 'A') + "\n" + signature,
                                  line + " \n", line + "\t\r\n",
                                  sign(pointer, "other-signing") + "not a signature\n" + signature}) {
    EXPECT_TRUE(check_release_signature(pointer, file, keys)) << file;
  }
  // They never make a file pass that has no good signature.
  const auto only_other = check_release_signature(pointer, "# comment\n" + sign(pointer, "other-signing"), keys);
  ASSERT_FALSE(only_other);
  EXPECT_EQ(only_other.error(), "its signature doesn't match");
}

// Rotating the release key: the publisher signs with the old and the new key
// for as long as Setups that know only the old one are in use; a Setup that
// knows either installs the release, and one that knows neither refuses it.
TEST_F(ReleaseSignature, KeyRotationDrill) {
  const std::string pointer = signed_pointer_message(R"({"stable": {"build": ")" + kBuildA + R"(", "version": "2.0.0"}})");
  const std::string both = sign(pointer, "release-signing") + sign(pointer, "other-signing");
  const std::string old_key = read_key("release-signing.pub.pem");
  const std::string new_key = read_key("other-signing.pub.pem");
  EXPECT_TRUE(check_release_signature(pointer, both, std::vector{old_key}));
  EXPECT_TRUE(check_release_signature(pointer, both, std::vector{new_key}));
  // Once the old key is retired the release carries the new signature alone.
  const std::string retired = sign(pointer, "other-signing");
  EXPECT_TRUE(check_release_signature(pointer, retired, std::vector{new_key}));
  EXPECT_FALSE(check_release_signature(pointer, retired, std::vector{old_key}));
}

TEST_F(ReleaseSignature, RefusesEverythingElse) {
  const std::string document = R"({"stable": {"build": ")" + kBuildA + R"(", "version": "1.0.0"}})";
  const std::string message = signed_pointer_message(document);
  const std::string signature = sign(message);
  std::string altered_message = message;
  altered_message[altered_message.size() - 5] ^= 1;
  std::string altered_signature = signature;
  altered_signature[10] = altered_signature[10] == 'A' ? 'B' : 'A';
  const std::string manifest = R"({"build": ")" + kBuildA + R"(", "files": []})";

  struct Case {
    const char* what;
    std::string message;
    std::string signature;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"one byte of the document", altered_message, signature, "its signature doesn't match"},
      {"one byte of the signature", message, altered_signature, "its signature doesn't match"},
      {"another key's signature", message, sign(message, "other-signing"), "its signature doesn't match"},
      {"a pointer signature used for the manifest", signed_manifest_message(kBuildA, document), signature,
       "its signature doesn't match"},
      {"build A's manifest served as build B's", signed_manifest_message(kBuildB, manifest),
       sign(signed_manifest_message(kBuildA, manifest)), "its signature doesn't match"},
      {"an empty file", message, "", "its signature is empty"},
      {"blank lines only", message, "\n\r\n", "its signature is empty"},
      {"not base64", message, std::string(86, '*') + "==\n", "a signature is malformed"},
      {"a signature cut short", message, signature.substr(0, 60) + "\n", "a signature is malformed"},
      {"a signature with text after it", message, signature.substr(0, 88) + " x\n", "a signature is malformed"},
  };
  for (const Case& c : cases) {
    const auto checked = check_release_signature(c.message, c.signature, keys);
    ASSERT_FALSE(checked) << c.what;
    EXPECT_EQ(checked.error(), c.reason) << c.what;
  }
  // A key that isn't an Ed25519 public key checks nothing.
  const std::vector<std::string> not_keys{read_key("root.pem"), "junk"};
  const auto unkeyed = check_release_signature(message, signature, not_keys);
  ASSERT_FALSE(unkeyed);
  EXPECT_EQ(unkeyed.error(), "no key to check its signature with");
}

TEST(ReleaseSigning, RefusesAKeyThatCantSign) {
  for (const std::string& key : {std::string(), read_key("release-signing.pub.pem"), read_key("root.key")}) {
    const auto signature = tools::sign_release_message("message", key);
    ASSERT_FALSE(signature);
    EXPECT_EQ(signature.error(), "the signing key is not an Ed25519 private key in PEM form");
  }
}

}  // namespace
}  // namespace tolva::list
