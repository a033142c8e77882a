// Both documents' readers against the public JSONTestSuite parsing cases:
// y_ bodies are JSON, n_ bodies are not, i_ bodies may go either way; none may
// crash, however deep they nest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "list/build_manifest.hpp"
#include "list/release_pointer.hpp"

namespace tolva::list {
namespace {

// Binary mode hands the readers the exact bytes, line ends included. An empty or unreadable file
// yields an empty string.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool is_not_json(const std::string& reason) { return reason.starts_with("not JSON: "); }

TEST(JsonTestSuite, EveryCaseJudgedAsTheSuiteSays) {
  const std::filesystem::path dir = std::filesystem::path(TOLVA_JSON_SUITE_DIR) / "test_parsing";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "JSONTestSuite not found at " << dir;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string body = slurp(entry.path());
    const auto pointer = read_release_pointer(body);
    const auto manifest = read_build_manifest(body, std::string(40, '0'));
    // A body refused for its content was still parsed as JSON, so only the prefix of the error
    // counts against it; that is why any build will do above.
    const bool pointer_json = pointer || !is_not_json(pointer.error());
    const bool manifest_json = manifest || !is_not_json(manifest.error());
    // For i_ bodies this agreement is the whole test.
    EXPECT_EQ(pointer_json, manifest_json) << name << " judged differently by the two readers";
    if (name.starts_with("y_")) {
      EXPECT_TRUE(pointer_json) << name << ": " << pointer.error();
    } else if (name.starts_with("n_")) {
      EXPECT_FALSE(pointer_json) << name;
      // EXPECT_FALSE doesn't end the test, so a wrongly accepted body gets here too, and error()
      // must not be called on it.
      if (!pointer) {
        EXPECT_NE(pointer.error().find(" at line "), std::string::npos) << name << ": " << pointer.error();
        EXPECT_EQ(pointer.error().find("json.exception"), std::string::npos) << name << ": " << pointer.error();
      }
    }
    ++checked;
  }
  // An empty folder would pass the loop without a single check.
  EXPECT_GT(checked, 300) << "the suite is incomplete";
}

}  // namespace
}  // namespace tolva::list
