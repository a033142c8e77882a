// The child that the process tests start. Its arguments:
//   <exit code> <report file or "-"> <stop file or "-"> [anything...]
// It writes a JSON report (process id, working folder, every argument as it
// read them) to the report file, renamed into place so that it appears
// whole. Given a stop file, it keeps running until that file exists, then
// lingers a moment and leaves "<report>.done" just before it exits, so that a
// wait that did not wait shows. With "wait-handle <handle> <pid> <ms>" after
// those three it first waits on the handle and reports whether the handle
// named that process and how long the wait took.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "os/process.hpp"
#include "os/text.hpp"
#include "support/utf8_path.hpp"

namespace {

using tolva::testing::from_utf8;
using tolva::testing::utf8;

void write_whole(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path partial = path;
  partial += ".partial";
  std::ofstream(partial, std::ios::binary | std::ios::trunc) << text;
  std::filesystem::rename(partial, path);
}

}  // namespace

int main(int argc, char** argv) {
  const tolva::os::SplitCommandLine line = tolva::os::own_command_line(argc, argv);
  std::vector<std::string> arguments;
  for (const auto& argument : line.arguments) arguments.push_back(tolva::os::utf16_to_utf8_lossy(argument));
  if (arguments.size() < 3) return 100;
  const auto exit_code = static_cast<int>(std::stoul(arguments[0], nullptr, 0));

  const std::string& report = arguments[1];
  if (report != "-") {
    nlohmann::json document = {
        {"pid", tolva::os::current_process_id()},
        {"working_folder", utf8(std::filesystem::current_path())},
        {"arguments", arguments},
    };
    if (arguments.size() == 7 && arguments[3] == "wait-handle") {
      const auto start = std::chrono::steady_clock::now();
      document["wait_handle"] = tolva::os::wait_for_process_handle(
          std::stoull(arguments[4]), static_cast<std::uint32_t>(std::stoul(arguments[5])),
          std::chrono::milliseconds(std::stoll(arguments[6])));
      document["waited_ms"] =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    }
    write_whole(from_utf8(report), document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

  const std::string& stop = arguments[2];
  if (stop != "-") {
    for (int i = 0; i < 12000 && !std::filesystem::exists(from_utf8(stop)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (report != "-") write_whole(from_utf8(report + ".done"), "done");
  }
  return exit_code;
}
