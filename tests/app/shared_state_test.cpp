/*
 * Checks that a newly built SharedState starts signed out: the Login screen is shown, every
 * optional is unset, every list is empty, every flag is false and every counter is zero. It also
 * checks that copies of a SharedHandle refer to one state rather than to separate copies. The
 * second test writes through one handle under expect_lock and reads the change back through the
 * other.
 */
#include <gtest/gtest.h>

#include "model/shared_state.hpp"
#include "model/state_helpers.hpp"

namespace {

using namespace ordyn_gui::app;

TEST(SharedState, DefaultIsTheSignedOutState) {
    const SharedState s;
    EXPECT_TRUE(std::holds_alternative<screen::Login>(s.screen));
    // The browse page size is the only nonzero number in the default state; the execution-time
    // counters below start at zero.
    EXPECT_EQ(s.browse_page_size, 20u);

    EXPECT_FALSE(s.velk_server_subdomain || s.deployment_subdomain || s.agent_name || s.agent_id ||
                 s.model || s.chat_id);
    EXPECT_FALSE(s.device_code || s.user_name || s.access_token || s.auth0_refresh_token);
    EXPECT_FALSE(s.pending_tool || s.last_user_message || s.retry_status || s.last_chat_error ||
                 s.context_window || s.heartbeat || s.update_available || s.goal_run_step ||
                 s.provider_key_error || s.running_goal_id);
    EXPECT_TRUE(s.velk_servers.empty() && s.databases.empty() && s.deployments.empty() &&
                s.agents.empty() && s.providers.empty() && s.models.empty() &&
                s.collection_names.empty() && s.chats.empty() && s.zones.empty() &&
                s.machine_types.empty() && s.messages.empty() && s.stream_text.empty() &&
                s.stream_thinking.empty() && s.stream_tool_calls.empty() &&
                s.pending_tool_queue.empty() && s.tool_calls_by_text.empty() && s.logs.empty() &&
                s.events.empty());
    EXPECT_FALSE(s.streaming || s.update_dismissed || s.panel_loading || s.tool_running ||
                 s.connecting || s.deployments_loading || s.agents_loading || s.chat_auto_resumed);
    EXPECT_EQ(s.exec_time_total_ms, 0u);
    EXPECT_EQ(s.exec_time_count, 0u);

    // Pointers to members let one loop check every optional Json cache. Adding or removing an
    // entry here means changing the count in the static_assert below to match, or the build fails.
    const std::optional<Json> SharedState::*caches[] = {
        &SharedState::orchestration_tree,
        &SharedState::memory_entries,
        &SharedState::collections_info,
        &SharedState::goals,
        &SharedState::tasks,
        &SharedState::tools,
        &SharedState::permissions,
        &SharedState::config,
        &SharedState::webhook_configs,
        &SharedState::triggers,
        &SharedState::schedules,
        &SharedState::audit_log,
        &SharedState::evals,
        &SharedState::eval_runs,
        &SharedState::deployment_stats,
        &SharedState::customer_memory,
        &SharedState::customer_sessions,
        &SharedState::customer_transcript,
        &SharedState::agent_usage,
        &SharedState::agent_traces,
        &SharedState::webhooks,
        &SharedState::webhook_receivers,
        &SharedState::lessons,
        &SharedState::backend_templates,
        &SharedState::backend_template_result,
        &SharedState::collection_page,
        &SharedState::server_status,
        &SharedState::server_metrics,
        &SharedState::goal_detail,
        &SharedState::goal_templates,
        &SharedState::tool_result,
    };
    static_assert(std::size(caches) == 31);
    for (auto cache : caches)
        EXPECT_FALSE((s.*cache).has_value());
}

// Copying a SharedHandle shares the one state, so a flag set under a's lock is seen under b's.
TEST(SharedState, HandleSharesOneValueBetweenHolders) {
    SharedHandle a = make_shared_state();
    SharedHandle b = a;
    expect_lock(a)->streaming = true;
    EXPECT_TRUE(expect_lock(b)->streaming);
}

}  // namespace
