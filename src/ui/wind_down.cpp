#include "ui/wind_down.hpp"

#include "os/process.hpp"
#include "os/text.hpp"
#include "ui/cleanup_mode.hpp"
#include "ui/run_mode.hpp"

namespace tolva::ui {

std::optional<WorkerOutcome> wind_down_state(SetupState& state) {
  state.cancel = true;
  std::optional<WorkerOutcome> outcome = state.worker.wait_for_end();
  start_cleanup_copy(state);
  return outcome;
}

void start_cleanup_copy(SetupState& state) {
  const auto hand_over = state.take_removal();
  if (!hand_over) return;
  const auto folder = os::utf8_to_utf16(hand_over->install_folder);
  const auto process_id = os::utf8_to_utf16(std::to_string(os::current_process_id()));
  if (!folder || !process_id) return;
  // The copy's own folder as its working folder: the uninstaller's may lie
  // inside the install folder, which Windows would then refuse to remove.
  const std::size_t separator = hand_over->cleanup_copy.find_last_of("\\/");
  const std::string copy_folder =
      separator == std::string::npos ? std::string() : hand_over->cleanup_copy.substr(0, separator);
  os::ChildProgram cleanup{
      .program = hand_over->cleanup_copy,
      .arguments = {std::u16string(kRemoveDirOption), *folder, std::u16string(kWaitPidOption), *process_id},
      .working_folder = copy_folder};
  // Without a handle the copy still waits, by the id alone.
  if (const auto handle = os::own_process_wait_handle()) {
    if (const auto text = os::utf8_to_utf16(std::to_string(*handle))) {
      cleanup.arguments.insert(cleanup.arguments.end(), {std::u16string(kWaitHandleOption), *text});
      cleanup.inherited_wait_handle = *handle;
    }
  }
  // The folder's lock passes to the copy, so the folder is never free between
  // this process's end and the deletion. Without it the copy waits for the
  // lock and looks again at what the folder holds.
  if (hand_over->lock) {
    if (const auto handle = hand_over->lock->handle_for_child()) {
      if (const auto text = os::utf8_to_utf16(std::to_string(*handle))) {
        cleanup.arguments.insert(cleanup.arguments.end(), {std::u16string(kLockHandleOption), *text});
        cleanup.inherited_lock_handle = *handle;
      }
    }
  }
  (void)os::start_process(cleanup);
}

}  // namespace tolva::ui
