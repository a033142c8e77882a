#include "ui/core/wind_down.hpp"

#include "install/early_release.hpp"
#include "install/registration.hpp"
#include "install/registration_record.hpp"
#include "os/filesystem.hpp"
#include "os/path.hpp"
#include "os/process.hpp"
#include "os/text.hpp"
#include "ui/core/cleanup_mode.hpp"
#include "ui/core/run_mode.hpp"

namespace tolva::ui {

namespace {

// The clean-up copy's command line, its wait handle and the folder's lock
// handed down to it.
os::ChildProgram cleanup_program(const install::RemovalHandOver& hand_over, const std::u16string& folder,
                                 const std::u16string& process_id) {
  // The copy's own folder as its working folder: the uninstaller's may lie
  // inside the install folder, which Windows would then refuse to remove.
  const std::string copy_folder(os::parent_folder(hand_over.cleanup_copy));
  os::ChildProgram cleanup{
      .program = hand_over.cleanup_copy,
      .arguments = {std::u16string(kRemoveDirOption), folder, std::u16string(kWaitPidOption), process_id},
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
  if (hand_over.lock) {
    if (const auto handle = hand_over.lock->handle_for_child()) {
      if (const auto text = os::utf8_to_utf16(std::to_string(*handle))) {
        cleanup.arguments.insert(cleanup.arguments.end(), {std::u16string(kLockHandleOption), *text});
        cleanup.inherited_lock_handle = *handle;
      }
    }
  }
  // Nothing taken from Windows, nothing to put back.
  if (hand_over.registration == install::RegistrationRecord{}) return cleanup;
  if (const auto record = os::utf8_to_utf16(install::encode_registration(hand_over.registration))) {
    cleanup.arguments.insert(cleanup.arguments.end(), {std::u16string(kPutBackOption), *record});
  }
  return cleanup;
}

}  // namespace

std::optional<WorkerOutcome> wind_down_state(SetupState& state) {
  state.cancel = true;
  if (state.early) state.early->stop();
  std::optional<WorkerOutcome> outcome = state.worker.wait_for_end();
  start_cleanup_copy(state);
  return outcome;
}

void start_cleanup_copy(SetupState& state) {
  auto hand_over = state.take_removal();
  if (!hand_over) return;
  const auto folder = os::utf8_to_utf16(hand_over->install_folder);
  const auto process_id = os::utf8_to_utf16(std::to_string(os::current_process_id()));
  if (folder && process_id) {
    if (os::start_process(cleanup_program(*hand_over, *folder, *process_id))) {
      if (hand_over->lock) hand_over->lock->handed_down();
      return;
    }
    // The copy is gone (a scanner took a program that copied itself away
    // and ran) or refused to start.
    // Its folder goes with it, only if nothing else is in it.
    (void)os::remove_file(hand_over->cleanup_copy);
    (void)os::remove_empty_folder(std::string(os::parent_folder(hand_over->cleanup_copy)));
  }
  // No clean-up will run: nothing of the install has been deleted, so it is
  // whole, and it gets back what the uninstall took from Windows, to be
  // found and uninstalled again, rather than stay behind unseen. This
  // process, running from the install folder, can't delete it itself.
  (void)install::put_registration_back(hand_over->install_folder, hand_over->registration);
}

}  // namespace tolva::ui
