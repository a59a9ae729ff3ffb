/*
 * Declares the request types for model listing, the chat list, and per-chat operations such as
 * rename, branch, merge, undo, export and history, then gathers them into one CommandGroup. Each
 * struct holds a kName string, its request fields, and a defaulted operator== over those fields.
 * The trailing command_group declaration lets a command type be mapped to this group at compile
 * time.
 */
#pragma once
// The chat list, one chat's history, model and export: the commands the screens send to this group
// of worker arms.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/command_sink.hpp"

namespace ordyn_gui::worker {

using Json = nlohmann::json;

namespace cmd {

struct LoadModels {
    static constexpr std::string_view kName = "LoadModels";
    std::string provider;
    bool operator==(const LoadModels&) const = default;
};
// Has no fields, so every LoadChats equals every other; NewChat and CompactChat below share this
// shape.
struct LoadChats {
    static constexpr std::string_view kName = "LoadChats";
    bool operator==(const LoadChats&) const = default;
};
struct SwitchChat {
    static constexpr std::string_view kName = "SwitchChat";
    std::string chat_id;
    bool operator==(const SwitchChat&) const = default;
};
struct NewChat {
    static constexpr std::string_view kName = "NewChat";
    bool operator==(const NewChat&) const = default;
};
struct RenameChat {
    static constexpr std::string_view kName = "RenameChat";
    std::string chat_id;
    std::string title;
    bool operator==(const RenameChat&) const = default;
};
struct DeleteChat {
    static constexpr std::string_view kName = "DeleteChat";
    std::string chat_id;
    bool operator==(const DeleteChat&) const = default;
};
struct BranchChat {
    static constexpr std::string_view kName = "BranchChat";
    std::string parent_chat_id;
    // An unsigned 64-bit index defaulting to 0, so a BranchChat that sets only the parent id
    // carries index 0 and cannot hold a negative value.
    std::uint64_t branch_point_idx = 0;
    bool operator==(const BranchChat&) const = default;
};
// Provider and model are separate strings, so changing either one alone makes two SetModel
// commands unequal.
struct SetModel {
    static constexpr std::string_view kName = "SetModel";
    std::string provider;
    std::string model;
    bool operator==(const SetModel&) const = default;
};
struct UndoLastTurn {
    static constexpr std::string_view kName = "UndoLastTurn";
    std::string chat_id;
    bool operator==(const UndoLastTurn&) const = default;
};
struct MergeChats {
    static constexpr std::string_view kName = "MergeChats";
    std::string target_chat_id;
    std::string source_chat_id;
    // The strategy is free text; nothing in this type limits which values it may hold.
    std::string strategy;
    bool operator==(const MergeChats&) const = default;
};
struct ExportChat {
    static constexpr std::string_view kName = "ExportChat";
    std::string chat_id;
    bool operator==(const ExportChat&) const = default;
};
// Unlike most requests here, it names no chat id.
struct CompactChat {
    static constexpr std::string_view kName = "CompactChat";
    bool operator==(const CompactChat&) const = default;
};
struct LoadHistory {
    static constexpr std::string_view kName = "LoadHistory";
    std::string chat_id;
    bool operator==(const LoadHistory&) const = default;
};

}  // namespace cmd

// clang-format off
using ChatCommands = CommandGroup<1,
    cmd::LoadModels,
    cmd::LoadChats,
    cmd::SwitchChat,
    cmd::NewChat,
    cmd::RenameChat,
    cmd::DeleteChat,
    cmd::BranchChat,
    cmd::SetModel,
    cmd::UndoLastTurn,
    cmd::MergeChats,
    cmd::ExportChat,
    cmd::CompactChat,
    cmd::LoadHistory>;

namespace cmd {
// Declared but not defined, for use in decltype-style contexts. A const T* argument brings it in
// through argument-dependent lookup in cmd, and the requires clause restricts it to the types
// listed in ChatCommands.
template <class T>
    requires ChatCommands::contains<T>
ChatCommands command_group(const T*);
// clang-format on
}  // namespace cmd

}  // namespace ordyn_gui::worker
