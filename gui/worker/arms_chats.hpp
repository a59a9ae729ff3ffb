#pragma once
// Worker arms of the chats (arms_chats.cpp): the chat list, switching,
// creating, renaming, deleting, branching, merging, compacting and exporting
// chats, the chat model and the tool-call history.

#include <chrono>
#include <string>
#include <string_view>

#include "model/commands.hpp"
#include "model/shared_records.hpp"
#include "model/state_helpers.hpp"

namespace ordyn_gui::worker {

class Worker;

void run_arm(Worker& worker, cmd::LoadModels& command);
void run_arm(Worker& worker, cmd::LoadChats& command);
void run_arm(Worker& worker, cmd::SwitchChat& command);
void run_arm(Worker& worker, cmd::NewChat& command);
void run_arm(Worker& worker, cmd::RenameChat& command);
void run_arm(Worker& worker, cmd::DeleteChat& command);
void run_arm(Worker& worker, cmd::BranchChat& command);
void run_arm(Worker& worker, cmd::SetModel& command);
void run_arm(Worker& worker, cmd::UndoLastTurn& command);
void run_arm(Worker& worker, cmd::MergeChats& command);
void run_arm(Worker& worker, cmd::ExportChat& command);
void run_arm(Worker& worker, cmd::CompactChat& command);
void run_arm(Worker& worker, cmd::LoadHistory& command);

// How an exported chat is named and stamped, open to tests.
namespace chat_export {

// "ordyn-chat_{short id}_{%Y%m%d_%H%M%S}.json" in local time; every byte of
// the short id that could step out of the folder or break the name (path
// separators, control bytes) becomes "_", so the name is one path component.
std::string export_file_name(std::string_view chat_id, std::chrono::system_clock::time_point now);

// "exported_at": local time in RFC 3339 form with the UTC offset and a
// fraction of 3, 6 or 9 digits only when the sub-second part is not zero.
std::string rfc3339_local(std::chrono::system_clock::time_point now);

}  // namespace chat_export

}  // namespace ordyn_gui::worker
