/*
 * Builds the world the fake server starts from as a single JSON object. It holds the account,
 * servers, deployments and their details, agents, goals, permissions, tools, schedules, webhooks,
 * traces and the other lists a client can request. seed_world parses the fixed seed text, then
 * adds what is built in code: the first velk server's address, the chats with their stored
 * messages, the chat each agent has open, the active agent, and generated rows for each
 * collection. The seeded chats reuse the chat scripts' reply texts through stored_message, so a
 * stored reply and a live one look alike. Every call parses afresh, so each returned world is
 * independent.
 */
#include "fake_velk/world.hpp"

#include "fake_velk/pictures.hpp"
#include "fake_velk/replies.hpp"

namespace ordyn_testing::fake_velk {

using Json = nlohmann::json;

namespace {

// Everything but the chats' messages and the addresses of this run.
constexpr const char* kSeed = R"JSON({
  "user": {"name": "Ada Lovelace", "email": "ada@example.com", "user_role": "admin",
           "terms_accepted": true},
  "velk_servers": [
    {"subdomain": "velk-main", "status": "running", "full_path": "", "instance_type": "velk.standard",
     "zone": "eu-west-1", "env_type": "production", "external_ip": "127.0.0.1",
     "domain": "velk-main.velk.example", "created_at": "2025-01-14T10:02:00Z"},
    {"subdomain": "velk-archive", "status": "stopped", "full_path": "http://127.0.0.1:9",
     "instance_type": "velk.starter", "zone": "us-east-1", "env_type": "staging",
     "external_ip": "203.0.113.40", "domain": "velk-archive.velk.example",
     "created_at": "2024-09-03T16:45:00Z"}
  ],
  "databases": [
    {"subdomain": "acme-prod", "status": "running", "full_path": "https://acme-prod.ordyn.example",
     "instance_type": "standard", "zone": "eu-west-1", "env_type": "production",
     "external_ip": "198.51.100.10", "domain": "acme-prod.ordyn.example",
     "created_at": "2024-11-02T09:00:00Z"},
    {"subdomain": "acme-staging", "status": "stopped", "full_path": "https://acme-staging.ordyn.example",
     "instance_type": "starter", "zone": "eu-west-1", "env_type": "staging",
     "external_ip": "198.51.100.11", "domain": "acme-staging.ordyn.example",
     "created_at": "2024-11-02T09:05:00Z"}
  ],
  "deployments": [
    {"id": "dep-acme-prod", "subdomain": "acme-prod", "status": "running", "module_type": "ordyn-server",
     "instance_type": "standard", "zone": "eu-west-1", "env_type": "production",
     "external_ip": "198.51.100.10", "domain": "acme-prod.ordyn.example",
     "full_path": "https://acme-prod.ordyn.example", "node_count": 2,
     "created_at": "2024-11-02T09:00:00Z", "updated_at": "2025-05-12T02:00:00Z"},
    {"id": "dep-acme-staging", "subdomain": "acme-staging", "status": "stopped", "module_type": "ordyn-server",
     "instance_type": "starter", "zone": "eu-west-1", "env_type": "staging",
     "external_ip": "198.51.100.11", "domain": "acme-staging.ordyn.example",
     "full_path": "https://acme-staging.ordyn.example", "node_count": 1,
     "created_at": "2024-11-02T09:05:00Z", "updated_at": "2025-04-30T18:20:00Z"},
    {"id": "dep-analytics", "subdomain": "analytics", "status": "pending", "module_type": "ordyn-server",
     "instance_type": "performance", "zone": "us-east-1", "env_type": "production",
     "external_ip": "", "domain": "analytics.ordyn.example", "full_path": "https://analytics.ordyn.example",
     "node_count": 3, "created_at": "2025-05-12T08:55:00Z", "updated_at": "2025-05-12T08:55:00Z"},
    {"id": "dep-search-dev", "subdomain": "search-dev", "status": "provisioning", "module_type": "ordyn-server",
     "instance_type": "starter", "zone": "ap-south-1", "env_type": "development",
     "external_ip": "", "domain": "search-dev.ordyn.example", "full_path": "https://search-dev.ordyn.example",
     "node_count": 1, "created_at": "2025-05-12T09:10:00Z", "updated_at": "2025-05-12T09:11:00Z"},
    {"id": "dep-legacy", "subdomain": "legacy", "status": "deleting", "module_type": "ordyn-server",
     "instance_type": "standard", "zone": "us-east-1", "env_type": "testing",
     "external_ip": "198.51.100.30", "domain": "legacy.ordyn.example", "full_path": "https://legacy.ordyn.example",
     "node_count": 1, "created_at": "2023-06-01T12:00:00Z", "updated_at": "2025-05-11T22:40:00Z"},
    {"id": "dep-sandbox", "subdomain": "sandbox", "status": "restarting", "module_type": "ordyn-server",
     "instance_type": "starter", "zone": "eu-central-1", "env_type": "development",
     "external_ip": "198.51.100.31", "domain": "sandbox.ordyn.example", "full_path": "https://sandbox.ordyn.example",
     "node_count": 1, "created_at": "2025-02-20T07:30:00Z", "updated_at": "2025-05-12T09:12:00Z"},
    {"id": "dep-old-trial", "subdomain": "old-trial", "status": "deleted", "module_type": "ordyn-server",
     "instance_type": "starter", "zone": "us-east-1", "env_type": "testing",
     "external_ip": "", "domain": "old-trial.ordyn.example", "full_path": "https://old-trial.ordyn.example",
     "node_count": 0, "created_at": "2023-01-05T10:00:00Z", "updated_at": "2024-02-01T10:00:00Z"},
    {"id": "dep-broken", "subdomain": "broken", "status": "failed", "module_type": "ordyn-server",
     "instance_type": "standard", "zone": "eu-west-1", "env_type": "staging",
     "external_ip": "", "domain": "broken.ordyn.example", "full_path": "https://broken.ordyn.example",
     "node_count": 0, "created_at": "2025-05-01T10:00:00Z", "updated_at": "2025-05-01T10:06:00Z"},
    {"id": "dep-crashed", "subdomain": "crashed", "status": "error", "module_type": "ordyn-server",
     "instance_type": "standard", "zone": "eu-west-1", "env_type": "staging",
     "external_ip": "", "domain": "crashed.ordyn.example", "full_path": "https://crashed.ordyn.example",
     "node_count": 0, "created_at": "2025-05-02T10:00:00Z", "updated_at": "2025-05-02T10:03:00Z"},
    {"id": "dep-velk-host", "subdomain": "velk-host", "status": "running", "module_type": "velk",
     "instance_type": "velk.standard", "zone": "eu-west-1", "env_type": "production",
     "external_ip": "198.51.100.50", "domain": "velk-host.ordyn.example", "full_path": "https://velk-host.ordyn.example",
     "node_count": 1, "created_at": "2025-01-14T10:00:00Z", "updated_at": "2025-05-10T10:00:00Z"}
  ],
  "deployment_details": {
    "keys": [
      {"id": "key-admin-1", "label": "ops admin", "description": "Used by the on-call runbooks",
       "is_admin": true, "key_preview": "ordk_…9f2a", "created_at": "2024-11-02T09:30:00Z"},
      {"id": "key-app-2", "label": "storefront", "description": "Read-only key of the web shop",
       "is_admin": false, "key_preview": "ordk_…41c7", "created_at": "2025-01-20T14:10:00Z"},
      {"id": "key/ci-3", "label": "ci pipeline", "description": "Seeds the test data",
       "is_admin": false, "key_preview": "ordk_…0b3e", "created_at": "2025-03-03T08:00:00Z"}
    ],
    "backups": [
      {"backup_id": "bkp-20250512-0200", "type": "scheduled", "status": "completed",
       "description": "Nightly", "size_gb": 14, "created_at": "2025-05-12T02:00:00Z"},
      {"backup_id": "bkp-20250511-0200", "type": "scheduled", "status": "completed",
       "description": "Nightly", "size_gb": 14, "created_at": "2025-05-11T02:00:00Z"},
      {"backup_id": "bkp-manual-before-upgrade", "type": "manual", "status": "completed",
       "description": "Before the 2.4 upgrade", "size_gb": 13, "created_at": "2025-04-28T17:42:00Z"}
    ],
    "nodes": [
      {"node_ip": "10.20.0.11", "status": "running", "configuration_id": "cfg-balanced", "role": "primary"},
      {"node_ip": "10.20.0.12", "status": "running", "configuration_id": "", "role": "replica"},
      {"node_ip": "10.20.0.13", "status": "draining", "configuration_id": "cfg-memory", "role": "replica"}
    ],
    "autoscaling": {"min_nodes": 2, "max_nodes": 5, "enabled": true},
    "managed_disks": [
      {"disk_id": "disk-data-01", "name": "data", "size_gb": 200, "status": "attached"},
      {"disk_id": "disk-logs-01", "name": "logs", "size_gb": 50, "status": "attached"},
      {"disk_id": "disk-orphan-07", "name": "old snapshot volume", "size_gb": 120, "status": "detached"}
    ],
    "metrics": {"cpu_percent": 41.5, "memory_percent": 63.2, "disk_percent": 37.0,
                "requests_per_minute": 1840, "p95_latency_ms": 48, "connections": 112},
    "usage": {"period": "2025-05", "storage_gb": 27.4, "egress_gb": 8.1, "compute_hours": 1012,
              "requests": 3120455, "estimated_cost_usd": 61.7},
    "inactivity": {"inactive": false, "last_activity_at": "2025-05-12T09:14:00Z",
                   "idle_minutes": 3, "auto_pause_after_minutes": 1440},
    "current_version": "2.4.1"
  },
  "zones": ["eu-west-1", "eu-central-1", "us-east-1", "ap-south-1"],
  "machine_tiers": ["starter", "standard", "performance", "dedicated"],
  "module_versions": ["2.5.0", "2.4.1", "2.4.0", "2.3.7"],
  "node_configurations": [
    {"id": "cfg-balanced", "name": "Balanced", "cpu": 2, "memory_gb": 8},
    {"id": "cfg-memory", "name": "Memory heavy", "cpu": 2, "memory_gb": 32},
    {"id": "cfg-compute", "name": "Compute heavy", "cpu": 8, "memory_gb": 16}
  ],
  "agents": [
    {"id": "agent-atlas", "name": "Atlas", "description": "General assistant for the acme deployments",
     "llm_provider": "anthropic", "llm_model": "claude-sonnet-4", "system_prompt": "You are Atlas, a careful operations assistant. Ask before you change anything.",
     "collections": ["customers", "orders", "tickets"], "min_score": 0.35, "tags": ["ops", "general"],
     "search_fields": ["name", "email", "subject"], "max_snippets": 8,
     "permissions": {"default": "confirm", "insert_record": "confirm", "file_write": "confirm", "shell_exec": "confirm"}},
    {"id": "agent-ledger", "name": "Ledger", "description": "Answers billing questions from the orders collection",
     "llm_provider": "openai", "llm_model": "gpt-4.1", "system_prompt": "You answer billing questions. Never change an order.",
     "collections": ["orders", "customers"], "min_score": 0.5, "tags": ["billing", "finance"],
     "search_fields": ["order_id", "customer_id"], "max_snippets": 5,
     "permissions": {"default": "deny"}},
    {"id": "agent-scout", "name": "Scout", "description": "Triage of support tickets",
     "llm_provider": "gemini", "llm_model": "gemini-2.5-pro", "system_prompt": null,
     "collections": ["tickets"], "min_score": null, "tags": ["support", "triage"],
     "search_fields": [], "max_snippets": null, "permissions": null},
    {"id": "agent-quill", "name": "Quill", "description": "Writes release notes and changelogs",
     "llm_provider": "anthropic", "llm_model": "claude-haiku-4", "system_prompt": "Write short, plain release notes.",
     "collections": [], "tags": ["writing"], "search_fields": [], "permissions": {"default": "allow"}}
  ],
  "config": {
    "llm_provider": "anthropic", "llm_model": "claude-sonnet-4", "daemon_enabled": false, "daemon_tick_secs": 60,
    "max_tool_rounds": 12, "max_context_messages": 80, "gui_browse_page_size": 20,
    "system_tools": {"enabled": true, "vendor_apis_enabled": true, "local_vendor_tools_enabled": false},
    "rate_limits": "chat=60/min, tools=120/min, goals=10/min",
    "feature_flags": {"compaction": true, "orchestration": true, "public_agents": false},
    "allowed_origins": ["https://acme.example", "https://admin.acme.example"],
    "discord_token": null, "telegram_token": null, "slack_token": "(set)"
  },
  "providers": [{"name": "anthropic"}, {"name": "openai"}, {"name": "gemini"}],
  "models": {
    "anthropic": ["claude-sonnet-4", "claude-opus-4", "claude-haiku-4"],
    "openai": ["gpt-4.1", "gpt-4.1-mini", "o3"],
    "gemini": ["gemini-2.5-pro", "gemini-2.5-flash"],
    "perplexity": ["sonar-pro"]
  },
  "memory": {
    "preferred_region": "eu-west-1",
    "oncall": {"primary": "Grace", "secondary": "Linus"},
    "release_train": ["2.4.1", "2.5.0"],
    "maintenance_window": "Sundays 02:00-04:00 UTC",
    "max_refund_usd": 250
  },
  "collections": {"active": ["customers", "orders", "tickets"], "available": ["customers", "orders", "tickets", "inventory", "audit_events"]},
  "collection_schemas": {
    "customers": {"fields": {"customer_id": {"type": "string", "required": true, "unique": true},
                             "name": {"type": "string", "required": true},
                             "email": {"type": "string", "index": true},
                             "tier": {"type": "string"}, "created_at": {"type": "datetime"}}},
    "orders": {"fields": {"order_id": {"type": "string", "required": true, "unique": true},
                          "customer_id": {"type": "string", "index": true},
                          "total": {"type": "number"}, "status": {"type": "string"},
                          "created_at": {"type": "datetime"}}},
    "tickets": {"fields": {"ticket_id": {"type": "string", "unique": true}, "subject": {"type": "string"},
                           "priority": {"type": "string"}, "open": {"type": "boolean"}}},
    "inventory": {"fields": {"sku": {"type": "string", "unique": true}, "stock": {"type": "integer"}}},
    "audit_events": {"fields": {"event": {"type": "string"}, "at": {"type": "datetime"}}}
  },
  "goals": [
    {"id": "goal-index-orders", "title": "Add an index on orders.created_at", "status": "pending_review",
     "description": "Range queries on orders scan every record; add the index during the maintenance window.",
     "steps": [
       {"index": 0, "description": "Measure the current query time", "status": "Pending", "action": {"type": "Chat"}},
       {"index": 1, "description": "Create the index", "status": "Pending", "action": {"type": "Tool", "tool": "create_index"}},
       {"index": 2, "description": "Measure again", "status": "Pending", "action": {"type": "Chat"}}]},
    {"id": "goal-nightly-report", "title": "Fix the nightly report", "status": "failed",
     "description": "The report function timed out twice this week.",
     "steps": [
       {"index": 0, "description": "Read the last two run logs", "status": "Completed", "action": {"type": "Chat"}},
       {"index": 1, "description": "Split the query by day", "status": "Failed", "action": {"type": "Tool", "tool": "run_function"},
        "error": "nightly_report timed out after 30 s"}]},
    {"id": "goal-webhook", "title": "Bring the order-paid webhook back", "status": "in_progress",
     "description": "The receiver answers 502.",
     "steps": [
       {"index": 0, "description": "Check the receiver", "status": "Completed", "action": {"type": "Chat"}},
       {"index": 1, "description": "Replay failed deliveries", "status": "InProgress", "action": {"type": "Tool", "tool": "replay_webhook"}}]},
    {"id": "goal-welcome-mail", "title": "Draft the welcome e-mail", "status": "pending",
     "description": "Three short variants for new customers."},
    {"id": "goal-cleanup", "title": "Remove the old snapshot volume", "status": "completed",
     "description": "disk-orphan-07 is no longer attached to anything."},
    {"id": "goal-migrate", "title": "Migrate the legacy deployment", "status": "rejected",
     "description": "Superseded by the analytics deployment."}
  ],
  "goal_templates": [
    {"id": "tmpl-incident", "name": "incident_review", "title": "Incident review", "category": "Operations",
     "source": "BuiltIn", "description": "Collect the timeline, find the cause, list the follow-ups.",
     "variables": [{"name": "incident", "default": "INC-"}, {"name": "severity", "default": "2"}],
     "tasks": [{"description": "Collect the timeline for {{incident}}"}, {"description": "Find the cause"}, {"description": "List follow-ups"}]},
    {"id": "tmpl-release", "name": "release_notes", "title": "Release notes", "category": "Writing",
     "source": "custom", "description": "Summarise the merged changes of a release.",
     "variables": [{"name": "version", "default": "2.5.0"}],
     "tasks": [{"description": "List the merged changes of {{version}}"}, {"description": "Write the notes"}]},
    {"id": "tmpl-index", "name": "index_audit", "title": "Index audit", "category": "Data",
     "source": "BuiltIn", "description": "Find unused and missing indexes.", "variables": [],
     "tasks": [{"description": "Collect slow queries"}, {"description": "Propose indexes"}]}
  ],
  "tasks": [
    {"id": "task-sync", "name": "Sync CRM contacts", "status": "running", "trigger": "interval:3600", "action": "tool:crm_sync"},
    {"id": "task-digest", "name": "Morning digest", "status": "paused", "trigger": "cron:0 7 * * 1-5", "action": "chat:Summarise yesterday's tickets"},
    {"id": "task-cleanup", "name": "Purge temp files", "status": "completed", "trigger": "once:2025-05-10T03:00:00Z", "action": "shell:rm -rf /tmp/exports/*"},
    {"id": "task-hook", "name": "Reindex on webhook", "status": "failed", "trigger": "webhook:reindex", "action": "tool:reindex"}
  ],
  "permissions": {
    "default": "confirm",
    "tools": [
      {"name": "file_read", "level": "allow"}, {"name": "dir_list", "level": "allow"},
      {"name": "file_write", "level": "confirm"}, {"name": "shell_exec", "level": "confirm"},
      {"name": "file_delete", "level": "deny"}, {"name": "web_search", "level": "allow"}
    ],
    "collections": [
      {"name": "customers", "read": "allow", "write": "confirm", "delete": "deny"},
      {"name": "orders", "read": "allow", "write_resolved": "confirm", "delete_resolved": "deny"},
      {"name": "tickets", "read_resolved": "allow", "write_resolved": "allow", "delete_resolved": "confirm"}
    ],
    "session_approvals": ["web_search"]
  },
  "tools": [
    {"name": "file_read", "source": "client", "description": "Read a file on the user's machine",
     "parameters": {"type": "object", "properties": {"path": {"type": "string", "description": "File to read"}}, "required": ["path"]}},
    {"name": "file_write", "source": "client", "description": "Write a file on the user's machine",
     "parameters": {"type": "object", "properties": {"path": {"type": "string", "description": "File to write"},
                    "content": {"type": "string", "description": "New content"}, "append": {"type": "boolean"}}, "required": ["path", "content"]}},
    {"name": "shell_exec", "source": "client", "description": "Run a shell command on the user's machine",
     "parameters": {"type": "object", "properties": {"command": {"type": "string", "description": "Command line"}}, "required": ["command"]}},
    {"name": "web_search", "source": "server", "description": "Search the web",
     "parameters": {"type": "object", "properties": {"query": {"type": "string"}}, "required": ["query"]}},
    {"name": "query_collection", "source": "server", "description": "Query a collection of the deployment",
     "parameters": {"type": "object", "properties": {"collection": {"type": "string"}, "filter": {"type": "object"}, "limit": {"type": "integer"}}, "required": ["collection"]}},
    {"name": "repo_scan", "source": "server", "description": "Scan a repository for data access code",
     "parameters": {"type": "object", "properties": {"path": {"type": "string"}}, "required": ["path"]}},
    {"name": "set_env_var", "source": "server", "description": "Set or list the deployment's environment variables",
     "parameters": {"type": "object", "properties": {"name": {"type": "string"}, "value": {"type": "string"}, "list": {"type": "boolean"}}}}
  ],
  "webhook_configs": [
    {"url": "https://hooks.acme.example/velk/events", "events": ["all"]},
    {"url": "https://chat.acme.example/hooks/velk", "events": ["chat_done", "goal"]}
  ],
  "schedules": [
    {"id": "sched-nightly", "name": "Nightly report", "cron_expression": "0 2 * * *", "function_label": "nightly_report",
     "description": "Revenue and ticket totals of the day", "timezone": "Europe/London", "enabled": true, "invocation_count": 128},
    {"id": "sched-vacuum", "name": "Weekly vacuum", "cron_expression": "0 3 * * 0", "function_label": "vacuum_collections",
     "enabled": false, "invocation_count": 17}
  ],
  "triggers": [
    {"id": "trig-new-ticket", "name": "Triage new tickets", "collection": "tickets", "event_type": "insert",
     "agent_id": "agent-scout", "prompt_template": "Triage ticket {{record.subject}}", "enabled": true, "invocation_count": 342},
    {"id": "trig-refund", "name": "Large refunds", "collection": "orders", "event_type": "update",
     "agent_id": "agent-ledger", "prompt_template": "Check refund on {{record.order_id}}", "enabled": false, "invocation_count": 9}
  ],
  "webhooks": [
    {"id": "wh-order-paid", "name": "order-paid", "event_type": "order.paid", "url": "https://shop.acme.example/hooks/paid",
     "enabled": true, "delivery_count": 5120, "failure_count": 38},
    {"id": "wh-ticket", "name": "ticket-closed", "event_type": "ticket.closed", "url": "https://support.acme.example/hooks/closed",
     "enabled": true, "delivery_count": 880, "failure_count": 0},
    {"id": "wh-legacy", "name": "legacy-sync", "event_type": "customer.updated", "url": "https://legacy.acme.example/sync",
     "enabled": false, "delivery_count": 44, "failure_count": 44}
  ],
  "webhook_receivers": [
    {"id": "recv-stripe", "name": "payments", "function_label": "on_payment", "signature_header": "X-Signature", "enabled": true},
    {"id": "recv-github", "name": "repository pushes", "function_label": "on_push", "signature_header": "X-Hub-Signature-256", "enabled": {"type": "bool", "value": false}}
  ],
  "backend_templates": [
    {"name": "crud_api", "category": "api", "description": "A REST API over one collection",
     "variables": [{"name": "prefix", "default": "shop"}], "files": ["functions/list.js", "functions/create.js"]},
    {"name": "auth_starter", "category": "auth", "description": "E-mail sign-up and sign-in functions",
     "variables": [{"name": "prefix", "default": "auth"}], "files": ["functions/signup.js"]},
    {"name": "cron_digest", "category": "automation", "description": "A scheduled digest mailer",
     "variables": [], "files": ["functions/digest.js"]}
  ],
  "lessons": [
    {"eval_id": "eval-refunds", "case_index": 2, "dismissed": false,
     "prompt": "Refunds above the limit must be escalated, never approved by the agent."},
    {"eval_id": "eval-refunds", "case_index": 5, "dismissed": {"type": "bool", "value": true},
     "prompt": "Quote the order id in every answer."},
    {"eval_id": "eval-triage", "case_index": 0, "dismissed": false,
     "prompt": "Security tickets always get priority P1."}
  ],
  "audit_log": [
    {"action": "create", "target_type": "agent", "target_id": "agent-quill", "created_at": "2025-05-11T15:20:00Z",
     "changes": "{\"name\":\"Quill\",\"llm_model\":\"claude-haiku-4\"}"},
    {"action": "update", "target_type": "schedule", "target_id": "sched-vacuum", "created_at": "2025-05-11T16:02:00Z",
     "changes": "{\"enabled\":false}"},
    {"action": "delete", "target_type": "webhook", "target_id": "wh-old-crm", "created_at": "2025-05-10T09:45:00Z"},
    {"action": "update", "target_type": "permission", "target_id": "file_delete", "created_at": "2025-05-09T11:11:00Z",
     "changes": "{\"level\":\"deny\"}"}
  ],
  "evals": [
    {"id": "eval-refunds", "name": "Refund policy", "case_count": 8, "cases": []},
    {"id": "eval-triage", "name": "Ticket triage", "case_count": 12, "cases": []}
  ],
  "eval_runs": [
    {"id": "run-1", "eval_id": "eval-refunds", "agent_id": "agent-ledger", "pass_rate": 0.75, "passed": 6, "total_cases": 8,
     "started_at": "2025-05-11T10:00:00Z"},
    {"id": "run-2", "eval_id": "eval-refunds", "agent_id": "agent-ledger", "pass_rate": 0.875, "passed": 7, "total_cases": 8,
     "started_at": "2025-05-12T08:00:00Z"},
    {"id": "run-3", "eval_id": "eval-triage", "agent_id": "agent-scout", "pass_rate": 0.5, "passed": 6, "total_cases": 12,
     "started_at": "2025-05-12T08:30:00Z"}
  ],
  "deployment_stats": {
    "agents": {"total": 4, "enabled": 3, "paused": 1},
    "spend_today": {"total_tokens": 1283400, "total_calls": 912, "total_cost_usd": 14.82},
    "top_agents_by_cost_today": [
      {"agent_id": "agent-atlas", "name": "Atlas", "enabled": true, "tokens_today": 702100, "cost_today_usd": 8.41},
      {"agent_id": "agent-ledger", "name": "Ledger", "enabled": true, "tokens_today": 388000, "cost_today_usd": 4.02},
      {"agent_id": "agent-scout", "name": "Scout", "enabled": false, "tokens_today": 193300, "cost_today_usd": 2.39}
    ],
    "schedules": {"count": 2}, "gemini_caches": {"count": 1}
  },
  "customer_memory": [
    {"agent_id": "agent-atlas", "customer_id": "cust-1001", "key": "language", "value": "en-GB"},
    {"agent_id": "agent-atlas", "customer_id": "cust-1001", "key": "plan", "value": {"tier": "standard", "seats": 12}},
    {"agent_id": "agent-ledger", "customer_id": "cust-2002", "key": "refund_limit", "value": 100}
  ],
  "customer_sessions": [
    {"agent_id": "agent-atlas", "customer_id": "cust-1001", "message_count": 4, "last_activity": "2025-05-12T08:12:00Z",
     "messages": [{"role": "user", "content": "Can I add two more seats?"},
                  {"role": "assistant", "content": "Yes. Your plan allows up to 20 seats; I added two, you now have 12."},
                  {"role": "user", "content": "Thanks! When is the next invoice?"},
                  {"role": "assistant", "content": "On June 1st, for 12 seats."}]},
    {"agent_id": "agent-atlas", "customer_id": "cust-1044", "message_count": 2, "last_activity": "2025-05-11T19:40:00Z",
     "messages": [{"role": "user", "content": "My export is stuck at 90 %."},
                  {"role": "assistant", "content": "I restarted it; it finished a minute later."}]}
  ],
  "agent_usage": {"today": {"token_count": 702100, "call_count": 388, "cost_usd_micros": 8410000},
                  "month": {"token_count": 18830400, "call_count": 9120, "cost_usd_micros": 214330000}},
  "agent_traces": [
    {"created_at": "2025-05-12T09:12:00Z", "status": "success", "token_count": 5210, "chat_id": "chat-tour"},
    {"created_at": "2025-05-12T09:02:00Z", "status": "error", "token_count": 830, "chat_id": "chat-checklist"},
    {"created_at": "2025-05-12T08:40:00Z", "status": "success", "token_count": 12044, "chat_id": "chat-tour"}
  ],
  "orchestration_traces": [
    {"agent_id": "agent-atlas", "call_depth": 0, "tokens": 5210, "cost_usd_micros": 61200, "turn_at": "2025-05-12T09:12:00Z",
     "success": true, "tools_used": ["query_collection", "web_search"]},
    {"agent_id": "agent-ledger", "call_depth": 1, "tokens": 2210, "cost_usd_micros": 18400, "turn_at": "2025-05-12T09:12:04Z",
     "success": true, "tools_used": ["query_collection"]},
    {"agent_id": "agent-scout", "call_depth": 1, "tokens": 940, "cost_usd_micros": 7300, "turn_at": "2025-05-12T09:12:06Z",
     "success": false, "tools_used": []}
  ],
  "env_vars": {"NODE_ENV": "production", "REPORT_TIMEZONE": "Europe/London", "FEATURE_EXPORTS": "on"},
  "health": {"status": "ok", "version": "0.9.3", "uptime": "3d 4h 12m", "tools_loaded": 42,
             "daemon_enabled": false, "daemon_tick_secs": 60, "max_tool_rounds": 12, "max_context_messages": 80,
             "provider": "anthropic", "model": "claude-sonnet-4", "database": "connected"}
})JSON";

// Builds a message's tool_call_history. Calls carry id, name and arguments; results point back to
// a call through tool_call_id. Both lists come in already matched: tc-1 and tc-2 in the tour,
// tc-10 and tc-11 in the checklist. Only success and an optional error are kept per result, not
// the tools' output.
Json tool_history(Json calls, Json results) {
    return Json{{"tool_calls", std::move(calls)}, {"tool_results", std::move(results)}};
}

// Token usage of a stored message, in the same form as the token_usage of a done event.
// total_tokens is the sum, so usage(3120, 1480) gives 4600.
Json usage(int prompt, int completion) {
    return Json{{"prompt_tokens", prompt},
                {"completion_tokens", completion},
                {"total_tokens", prompt + completion}};
}

// One chat record. updated_at starts equal to created_at, and the messages array is moved in as
// seeded_chats built it. The id, title and agent id are copied into the JSON from the C strings
// passed in.
Json chat(const char* id, const char* title, const char* agent_id, const char* created_at,
          Json messages) {
    return Json{{"chat_id", id},
                {"title", title},
                {"agent_id", agent_id},
                {"created_at", created_at},
                {"updated_at", created_at},
                {"messages", std::move(messages)}};
}

// Builds the chats in list order: the tour, the links chat under kDefaultChatId, the checklist,
// then one chat each for the ledger, scout and quill agents. Message ids are unique across all
// chats. Within each chat the timestamps rise, with each user question stored before its assistant
// reply.
Json seeded_chats() {
    // The tour chat has three questions, each answered with one of the long Markdown replies.
    Json tour = Json::array();
    tour.push_back(stored_message("m-tour-1", "user", "What can you show me about acme-prod?",
                                  "2025-05-12T09:10:00Z"));
    // Stores the same tour_reply text the markdown script streams, with the same usage and
    // execution time its done event reports, so the stored and live replies match.
    Json reply = stored_message("m-tour-2", "assistant", tour_reply(), "2025-05-12T09:10:09Z");
    // Two tool calls on the first tour reply, both reported as successful.
    reply["tool_call_history"] = tool_history(
        Json::array(
            {{{"id", "tc-1"},
              {"name", "query_collection"},
              {"arguments", {{"collection", "orders"}, {"limit", 1}}}},
             {{"id", "tc-2"}, {"name", "file_read"}, {"arguments", {{"path", "README.md"}}}}}),
        Json::array({{{"tool_call_id", "tc-1"}, {"success", true}},
                     {{"tool_call_id", "tc-2"}, {"success", true}}}));
    reply["token_usage"] = usage(3120, 1480);
    reply["execution_time_ms"] = 8940;
    tour.push_back(std::move(reply));
    tour.push_back(stored_message("m-tour-3", "user", "Compare the deployment tiers.",
                                  "2025-05-12T09:11:30Z"));
    // Carries token_usage and execution_time_ms, like the first reply.
    Json tiers = stored_message("m-tour-4", "assistant", tiers_reply(), "2025-05-12T09:11:36Z");
    tiers["token_usage"] = usage(4410, 620);
    tiers["execution_time_ms"] = 5120;
    tour.push_back(std::move(tiers));
    tour.push_back(
        stored_message("m-tour-5", "user", "Draw the sign-in flow.", "2025-05-12T09:12:00Z"));
    // The last tour reply has token_usage but no execution_time_ms. The seeded history therefore
    // holds assistant messages with both fields, with one, and, in the later chats, with neither.
    Json diagram = stored_message("m-tour-6", "assistant", diagram_reply(), "2025-05-12T09:12:07Z");
    diagram["token_usage"] = usage(5020, 540);
    tour.push_back(std::move(diagram));

    // The links chat stores the self_link_reply text that the links script also streams. It is
    // kept under kDefaultChatId, and current_chat opens it for agent-atlas.
    Json links = Json::array();
    links.push_back(stored_message("m-links-1", "user", "Where do I find the service pages?",
                                   "2025-05-12T08:20:00Z"));
    links.push_back(
        stored_message("m-links-2", "assistant", self_link_reply(), "2025-05-12T08:20:04Z"));

    Json checklist = Json::array();
    checklist.push_back(
        stored_message("m-check-1", "user", "Run the release checklist.", "2025-05-12T09:00:00Z"));
    // The checklist reply quotes a failed lint run in a code block, matching the failed second
    // call in its tool history below.
    Json ran = stored_message("m-check-2", "assistant",
                              "I ran the checks. The build passed, but `make lint` failed:\n\n"
                              "```\nsrc/report.js:14: unused variable 'total'\n```\n\n"
                              "Fix that line and run it again.",
                              "2025-05-12T09:02:00Z");
    // The second result has success false and an error, so this chat shows a failed tool call
    // beside a successful one.
    ran["tool_call_history"] = tool_history(
        Json::array(
            {{{"id", "tc-10"}, {"name", "shell_exec"}, {"arguments", {{"command", "make build"}}}},
             {{"id", "tc-11"}, {"name", "shell_exec"}, {"arguments", {{"command", "make lint"}}}}}),
        Json::array({{{"tool_call_id", "tc-10"}, {"success", true}},
                     {{"tool_call_id", "tc-11"}, {"success", false}, {"error", "exit status 2"}}}));
    // The checklist reply gets token_usage only, with no execution time.
    ran["token_usage"] = usage(1800, 210);
    checklist.push_back(std::move(ran));

    // The billing reply is a Markdown table with a right-aligned total column; its three totals,
    // 400, 640 and 200, add up to the 1,240.00 in its first line.
    Json billing = Json::array();
    billing.push_back(stored_message("m-bill-1", "user", "How much did cust-2002 pay in April?",
                                     "2025-05-11T14:00:00Z"));
    billing.push_back(
        stored_message("m-bill-2", "assistant",
                       "**$1,240.00** across 3 orders:\n\n| order | total |\n|---|---:|\n"
                       "| o-881 | $400.00 |\n| o-902 | $640.00 |\n| o-915 | $200.00 |",
                       "2025-05-11T14:00:05Z"));
    // Names the two P1 tickets that seeded_records stores as open, T-3301 and T-3307.
    Json triage = Json::array();
    triage.push_back(stored_message("m-tri-1", "user", "Which tickets are P1 right now?",
                                    "2025-05-11T10:00:00Z"));
    triage.push_back(stored_message("m-tri-2", "assistant",
                                    "Two: **T-3301** (login loop) and **T-3307** (exports stuck).",
                                    "2025-05-11T10:00:03Z"));
    // A short release-notes reply made of a heading and a bullet list.
    Json notes = Json::array();
    notes.push_back(
        stored_message("m-notes-1", "user", "Draft notes for 2.5.0.", "2025-05-10T16:00:00Z"));
    notes.push_back(stored_message("m-notes-2", "assistant",
                                   "## 2.5.0\n\n- Faster exports\n- Webhook retries with back-off\n"
                                   "- Fixed: stuck exports at 90 %",
                                   "2025-05-10T16:00:06Z"));

    // The chat records in the order built above; each chat's agent_id names an agent from the
    // seed's agents list. seed_world appends the pictures chat after these.
    return Json::array({
        chat("chat-tour", "Welcome tour", "agent-atlas", "2025-05-12T09:10:00Z", std::move(tour)),
        chat(kDefaultChatId, "Links to check", "agent-atlas", "2025-05-12T08:20:00Z",
             std::move(links)),
        chat("chat-checklist", "Release checklist", "agent-atlas", "2025-05-12T09:00:00Z",
             std::move(checklist)),
        chat("chat-billing", "April payments", "agent-ledger", "2025-05-11T14:00:00Z",
             std::move(billing)),
        chat("chat-triage", "P1 tickets", "agent-scout", "2025-05-11T10:00:00Z", std::move(triage)),
        chat("chat-notes", "Release notes 2.5.0", "agent-quill", "2025-05-10T16:00:00Z",
             std::move(notes)),
    });
}

// Generates rows for each collection in the seed's available list: 45 customers and 45 orders from
// one loop, then fixed tickets, inventory and audit events. Every value comes from the loop index
// or a literal, so two calls give equal records.
Json seeded_records() {
    Json records;
    records["customers"] = Json::array();
    records["orders"] = Json::array();
    for (int i = 0; i < 45; ++i) {
        // Customer i gets the number 1001 + i in its id, name and e-mail: i = 0 gives cust-1001
        // and i = 44 gives cust-1045. Every third customer, starting with the first, is standard,
        // so 15 of the 45 are standard and 30 are starter.
        records["customers"].push_back({{"customer_id", "cust-" + std::to_string(1001 + i)},
                                        {"name", "Customer " + std::to_string(1001 + i)},
                                        {"email", "c" + std::to_string(1001 + i) + "@example.com"},
                                        {"tier", i % 3 == 0 ? "standard" : "starter"}});
        // Order i is o-(800 + i) and belongs to cust-(1001 + i % 7), so orders point only at the
        // first seven customers: cust-1001 to cust-1003 get seven orders each, cust-1004 to
        // cust-1007 six each. total is 25.5 * (i + 1), from 25.5 up to 1147.5, exact in a double
        // because each is a multiple of 0.5. Every fourth order from i = 0 is refunded, 12 of 45,
        // which matches how the tools script's reply describes refunds.
        records["orders"].push_back({{"order_id", "o-" + std::to_string(800 + i)},
                                     {"customer_id", "cust-" + std::to_string(1001 + i % 7)},
                                     {"total", 25.5 * (i + 1)},
                                     {"status", i % 4 == 0 ? "refunded" : "paid"}});
    }
    // Three tickets: two open P1 tickets and one closed P3. The P1 ids are the same two the triage
    // chat answers with.
    records["tickets"] = Json::array(
        {{{"ticket_id", "T-3301"}, {"subject", "Login loop"}, {"priority", "P1"}, {"open", true}},
         {{"ticket_id", "T-3307"},
          {"subject", "Exports stuck at 90 %"},
          {"priority", "P1"},
          {"open", true}},
         {{"ticket_id", "T-3290"},
          {"subject", "Invoice address"},
          {"priority", "P3"},
          {"open", false}}});
    // One row each for inventory and audit_events, so no collection in the available list starts
    // empty.
    records["inventory"] = Json::array({{{"sku", "SKU-1"}, {"stock", 12}}});
    records["audit_events"] = Json::array({{{"event", "login"}, {"at", "2025-05-12T09:00:00Z"}}});
    return records;
}

}  // namespace

// The stored form of one chat message: id, role, content and created_at, nothing more. Callers add
// tool_call_history, token_usage or execution_time_ms to the returned object when a message needs
// them.
Json stored_message(const std::string& id, const std::string& role, const std::string& content,
                    const std::string& created_at) {
    return Json{{"id", id}, {"role", role}, {"content", content}, {"created_at", created_at}};
}

// Builds a fresh world for a server reachable at base_url. Everything not set below comes
// unchanged from the seed. That includes deployments in many different statuses, agents with some
// fields null or absent, and a few enabled and dismissed flags stored as an object with type and
// value instead of a bool.
Json seed_world(const std::string& base_url) {
    // Json::parse throws on malformed text, so a broken seed fails on the first call instead of
    // producing a partial world.
    Json world = Json::parse(kSeed);
    // Only the first velk server gets the run's address; its seeded full_path is empty, while the
    // second keeps a fixed one. Reordering velk_servers in the seed would put the address on a
    // different entry.
    world["velk_servers"][0]["full_path"] = base_url;
    // chats is not in the seed. The coded chats come first and the pictures chat, which is built
    // from base_url, is appended last.
    world["chats"] = seeded_chats();
    world["chats"].push_back(pictures_chat(base_url));
    // The open chat per agent id. For agent-atlas it is the links chat, not the tour or the
    // checklist, though all three belong to that agent; each of the other three agents has exactly
    // one chat.
    world["current_chat"] = {{"agent-atlas", kDefaultChatId},
                             {"agent-ledger", "chat-billing"},
                             {"agent-scout", "chat-triage"},
                             {"agent-quill", "chat-notes"}};
    // active_agent is set from kDefaultAgentId, independently of current_chat above.
    world["active_agent"] = kDefaultAgentId;
    // collection_records is separate from the seed's collections and collection_schemas: those
    // hold names and field types, this holds the rows built by seeded_records.
    world["collection_records"] = seeded_records();
    return world;
}

}  // namespace ordyn_testing::fake_velk
