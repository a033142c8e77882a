// Placing the stand-in program (tests/fixtures/stand_in.cpp) under a name and
// reading back what it recorded.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/filesystem.hpp"
#include "os/process.hpp"

namespace tolva::testing {

// The stand-in built next to the running test program.
inline std::filesystem::path stand_in_program() {
  const std::filesystem::path self = os::own_executable_path().value();
  return self.parent_path() / (self.extension() == ".exe" ? "stand_in.exe" : "stand_in");
}

// The Windows build of the tests (under Wine here), where running programs
// lock their files and exit codes have 32 bits.
inline bool is_windows_build() { return stand_in_program().extension() == ".exe"; }

// Copies the stand-in to `target`, with the behaviour lines it should follow.
inline void place_stand_in(const std::filesystem::path& target, const std::string& behaviour = "") {
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(stand_in_program(), target, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(target, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  if (!behaviour.empty()) std::ofstream(target.string() + ".behaviour") << behaviour;
  // A word to let go left for an earlier stand-in here would end a new hold at once.
  std::error_code ignored;
  std::filesystem::remove(target.string() + ".release", ignored);
}

struct StandInRecord {
  std::vector<std::string> arguments;
  std::string working_folder;
  std::string wait_handle;  // see tests/fixtures/stand_in.cpp
  std::uint32_t process_id = 0;
  bool ran = false;
};

inline StandInRecord read_stand_in_record(const std::filesystem::path& program) {
  StandInRecord record;
  std::ifstream in(program.string() + ".record");
  record.ran = in.good();
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("cwd=")) {
      record.working_folder = line.substr(4);
    } else if (line.starts_with("pid=")) {
      record.process_id = static_cast<std::uint32_t>(std::stoul(line.substr(4)));
    } else if (line.starts_with("wait-handle=")) {
      record.wait_handle = line.substr(12);
    } else {
      record.arguments.push_back(line);
    }
  }
  return record;
}

// Waits for a started stand-in to write its record; an empty record after a
// minute, far longer than a start takes even under Wine on a loaded machine.
inline StandInRecord wait_for_stand_in(const std::filesystem::path& program) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    auto record = read_stand_in_record(program);
    if (record.ran && !record.working_folder.empty()) return record;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

// Lets a stand-in placed with "hold" end, and waits (a few seconds at most)
// until it has taken the word, so that it is on its way out before the test's
// folder goes.
inline void release_stand_in(const std::filesystem::path& program) {
  const std::filesystem::path release = program.string() + ".release";
  std::ofstream(release).close();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::error_code ignored;
  while (std::filesystem::exists(release, ignored) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Releases a holding stand-in when the test ends, however it ends, unless
// the test has already let it go; declared after the folder that holds the
// stand-in, so that it goes first.
class HeldStandIn {
 public:
  explicit HeldStandIn(std::filesystem::path program) : program_(std::move(program)) {}
  ~HeldStandIn() { release(); }
  HeldStandIn(const HeldStandIn&) = delete;
  HeldStandIn& operator=(const HeldStandIn&) = delete;

  void release() {
    if (released_) return;
    released_ = true;
    release_stand_in(program_);
  }

 private:
  std::filesystem::path program_;
  bool released_ = false;
};

}  // namespace tolva::testing
