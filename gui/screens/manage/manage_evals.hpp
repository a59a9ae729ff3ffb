#pragma once
// The Manage window's Evals tab as one unit: what it keeps between frames
// (the new-dataset form with its cases file being read, the dataset shown
// open), the rows it reads from the server's answers, and its body.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "components/badges.hpp"
#include "ordyn_velk/channel.hpp"
#include "ordyn_velk/expected.hpp"
#include "screens/cached_rows.hpp"
#include "screens/form_submission.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

struct EvalRow {
    std::string key;
    std::string id;
    std::string name;
    std::uint64_t case_count = 0;
};

struct EvalRunRow {
    double pass_rate = 0;  // a fraction of 1
    std::uint64_t passed = 0;
    std::uint64_t total_cases = 0;
    std::string when;  // "{started_at} · {agent_id, 12 characters}"
};

std::vector<EvalRow> parse_evals(const nlohmann::json& answer);
// The first `limit` runs.
std::vector<EvalRunRow> parse_eval_runs(const nlohmann::json& answer, std::size_t limit);

// A dataset's cases file being read off the GUI thread.
struct EvalCasesRead {
    std::string name;  // of the dataset to create
    ordyn_velk::Receiver<ordyn_velk::Expected<nlohmann::json, std::string>> result;
};

// The new-dataset form, the dataset shown open, the agent a run uses, and
// the datasets and the open one's runs as last read from their caches.
struct EvalsTabState {
    std::string form_name;
    std::string cases_path;
    FormSubmission form_submission;
    std::optional<EvalCasesRead> cases_read;  // the cases file being read
    std::optional<std::string> expanded_id;
    std::string run_agent_id;
    Parsed<std::optional<std::vector<EvalRow>>> rows;
    Parsed<std::optional<std::vector<EvalRunRow>>> runs;
};

// The cases of an eval dataset from a local file holding one JSON value; the
// error is the log line naming what failed.
ordyn_velk::Expected<nlohmann::json, std::string> read_eval_cases(const std::string& path);
// The badge tone of a run's pass rate (a fraction of 1).
components::BadgeTone pass_rate_tone(double rate);

void evals_tab(WindowState& app);

}  // namespace ordyn_gui::screens
