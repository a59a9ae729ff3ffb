// The cloud account as the velk server relays it under /auth/: deployments
// and their tasks, keys, backups, nodes, disks and module versions.

#include <fmt/format.h>

#include "fake_velk/fake_velk.hpp"
#include "fake_velk/routing.hpp"

namespace ordyn_testing::fake_velk {

using Json = nlohmann::json;
using namespace detail;

namespace {

// The records of one deployment, copied from the shared template the first
// time they are asked for, so changes stay with that deployment.
Json* details(Json& w, const std::string& deployment_id) {
    // An unknown deployment id gives nullptr before anything is copied. Later calls return the
    // same stored copy, so edits made through one route are seen by the others.
    if (!find_ref(w["deployments"], "id", deployment_id)) return nullptr;
    Json& by_id = w["details_by_deployment"];
    if (!by_id.contains(deployment_id)) by_id[deployment_id] = w["deployment_details"];
    return &by_id[deployment_id];
}

std::string task_id() {
    // Task ids are random and not recorded anywhere in the world.
    return fmt::format("task-{}", random_hex(4));
}

}  // namespace

void FakeVelk::install_cloud_routes() {
    add_route("GET", "/auth/deployments", [this](Call&) {
        return with_world([](Json& w) {
            return json_reply(200, {{"deployments", w["deployments"]}});
        });
    });
    add_route("POST", "/auth/deployments/{}/connect", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* d = find_ref(w["deployments"], "id", c.params[0]);
            if (!d) return not_found("deployment");
            // Only a running deployment connects. Any other status gets 409 naming it, for example
            // "deployment foo is pending".
            if ((*d)["status"] != "running") {
                return json_reply(409, {{"error", fmt::format("deployment {} is {}",
                                                              (*d)["subdomain"].get<std::string>(),
                                                              (*d)["status"].get<std::string>())}});
            }
            return json_reply(200, {{"ok", true}, {"ordyn_url", (*d)["full_path"]}});
        });
    });
    add_route("POST", "/auth/tasks", [this](Call& c) {
        return with_world([&](Json& w) {
            const std::string type = text_of(c.body, "task_type");
            // deploy adds a pending record whose id is "dep-" followed by the subdomain, with a
            // domain and full_path built from the subdomain. Nothing here changes that status
            // afterwards.
            if (type == "deploy") {
                const std::string subdomain = text_of(c.body, "subdomain");
                if (subdomain.empty()) return bad_request("missing 'subdomain'");
                w["deployments"].push_back(
                    {{"id", "dep-" + subdomain},
                     {"subdomain", subdomain},
                     {"status", "pending"},
                     {"module_type", "ordyn-server"},
                     {"instance_type", text_of(c.body, "instance_type")},
                     {"zone", text_of(c.body, "zone")},
                     {"env_type", text_of(c.body, "env_type")},
                     {"external_ip", ""},
                     {"domain", subdomain + ".ordyn.example"},
                     {"full_path", "https://" + subdomain + ".ordyn.example"},
                     {"node_count", 1},
                     {"created_at", now_rfc3339()},
                     {"updated_at", now_rfc3339()}});
                return json_reply(200, {{"task_id", task_id()}});
            }
            // restart and delete only change the status; the record stays in the list.
            if (type != "restart" && type != "delete") {
                return bad_request("'task_type' is deploy, restart or delete");
            }
            Json* d = find_ref(w["deployments"], "id", text_of(c.body, "deployment_id"));
            if (!d) return not_found("deployment");
            (*d)["status"] = type == "restart" ? "restarting" : "deleting";
            (*d)["updated_at"] = now_rfc3339();
            return json_reply(200, {{"task_id", task_id()}});
        });
    });
    add_route("GET", "/auth/zones", [this](Call&) {
        return with_world([](Json& w) { return json_reply(200, {{"zones", w["zones"]}}); });
    });
    add_route("GET", "/auth/machines", [this](Call&) {
        return with_world([](Json& w) {
            return json_reply(200, {{"machine_tiers", w["machine_tiers"]}});
        });
    });

    // Read-only documents of one deployment.
    for (const char* part : {"metrics", "usage", "inactivity"}) {
        // The doubled braces print a literal {} path parameter. The temporary path string lasts
        // through the add_route call, which splits it into segments, and part is copied into the
        // handler.
        add_route("GET", fmt::format("/auth/deployments/{{}}/{}", part).c_str(),
                  [this, part = std::string(part)](Call& c) {
                      return with_world([&](Json& w) {
                          Json* d = details(w, c.params[0]);
                          return d ? json_reply(200, (*d)[part]) : not_found("deployment");
                      });
                  });
    }
    // Lists of one deployment.
    for (const auto& [path, member] : {std::pair{"keys", "keys"}, std::pair{"backups", "backups"},
                                       std::pair{"managed-disks", "managed_disks"}}) {
        // Each list comes back under its member name. The managed-disks path maps to the
        // managed_disks member.
        add_route(
            "GET", fmt::format("/auth/deployments/{{}}/{}", path).c_str(),
            [this, member = std::string(member)](Call& c) {
                return with_world([&](Json& w) {
                    Json* d = details(w, c.params[0]);
                    return d ? json_reply(200, {{member, (*d)[member]}}) : not_found("deployment");
                });
            });
    }
    add_route("POST", "/auth/deployments/{}/keys", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* d = details(w, c.params[0]);
            if (!d) return not_found("deployment");
            if (text_of(c.body, "label").empty()) return bad_request("missing 'label'");
            // The full secret appears only in this reply. The stored key gets a preview built from
            // the secret's last 4 characters.
            const std::string secret = "ordk_" + random_hex(16);
            Json key{{"id", fmt::format("key-{}", random_hex(3))},
                     {"label", c.body["label"]},
                     {"description", text_of(c.body, "description")},
                     {"is_admin", c.body.value("is_admin", false)},
                     {"key_preview", "ordk_…" + secret.substr(secret.size() - 4)},
                     {"created_at", now_rfc3339()}};
            (*d)["keys"].push_back(key);
            // Added after push_back copied the key into the list, so the stored record never holds
            // the secret.
            key["key"] = secret;
            return json_reply(200, key);
        });
    });
    add_route("DELETE", "/auth/deployments/{}/keys/{}", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* d = details(w, c.params[0]);
            if (!d) return not_found("deployment");
            return erase_by((*d)["keys"], "id", c.params[1]) ? ok() : not_found("key");
        });
    });
    add_route("POST", "/auth/deployments/{}/backup", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* d = details(w, c.params[0]);
            if (!d) return not_found("deployment");
            const std::string id = fmt::format("bkp-{}", random_hex(4));
            (*d)["backups"].insert((*d)["backups"].begin(),
                                   Json{{"backup_id", id},
                                        {"type", text_of(c.body, "type")},
                                        {"status", "running"},
                                        {"description", text_of(c.body, "description")},
                                        {"created_at", now_rfc3339()}});
            return json_reply(200, {{"backup_id", id}, {"task_id", task_id()}});
        });
    });
    add_route("POST", "/auth/deployments/{}/restore", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* d = details(w, c.params[0]);
            if (!d) return not_found("deployment");
            // Restore only checks that the backup belongs to this deployment, then returns a task
            // id without changing anything.
            if (!find_ref((*d)["backups"], "backup_id", text_of(c.body, "backup_id"))) {
                return not_found("backup");
            }
            return json_reply(200, {{"task_id", task_id()}});
        });
    });
    add_route("GET", "/auth/deployments/{}/nodes", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* d = details(w, c.params[0]);
            if (!d) return not_found("deployment");
            return json_reply(200,
                              {{"nodes", (*d)["nodes"]}, {"autoscaling", (*d)["autoscaling"]}});
        });
    });
    add_route("POST", "/auth/deployments/{}/scale", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* d = details(w, c.params[0]);
            if (!d) return not_found("deployment");
            // node_count must be an unsigned JSON number: 3 is accepted, and -1 or "3" are
            // rejected.
            if (!c.body.is_object() || !c.body["node_count"].is_number_unsigned()) {
                return bad_request("'node_count' must be unsigned");
            }
            // The count goes on the deployment record, not its details. find_ref cannot be null
            // here because details already found the deployment.
            find_ref(w["deployments"], "id", c.params[0])->operator[]("node_count") =
                c.body["node_count"];
            return json_reply(200, {{"task_id", task_id()}});
        });
    });
    add_route("PUT", "/auth/deployments/{}/autoscaling", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* d = details(w, c.params[0]);
            if (!d) return not_found("deployment");
            (*d)["autoscaling"] = {{"min_nodes", c.body.value("min_nodes", 1)},
                                   {"max_nodes", c.body.value("max_nodes", 1)},
                                   {"enabled", true}};
            return ok();
        });
    });
    add_route("POST", "/auth/deployments/{}/nodes/configure", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* d = details(w, c.params[0]);
            if (!d) return not_found("deployment");
            // The node is matched by node_ip within this deployment's details.
            Json* node = find_ref((*d)["nodes"], "node_ip", text_of(c.body, "node_ip"));
            if (!node) return not_found("node");
            (*node)["configuration_id"] = text_of(c.body, "configuration_id");
            return ok();
        });
    });
    add_route("GET", "/auth/deployments/{}/modules/versions", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* d = details(w, c.params[0]);
            if (!d) return not_found("deployment");
            // is_latest compares the current version with the first entry of module_versions, so
            // that list is read as newest first.
            const std::string current = (*d)["current_version"];
            return json_reply(200, {{"module", c.query.count("module") ? c.query["module"] : ""},
                                    {"current_version", current},
                                    {"is_latest", current == w["module_versions"][0]}});
        });
    });
    add_route("POST", "/auth/deployments/{}/modules", [this](Call& c) {
        return with_world([&](Json& w) {
            Json* d = details(w, c.params[0]);
            if (!d) return not_found("deployment");
            // The new version takes effect at once; the returned task id stands for no pending
            // work.
            if (text_of(c.body, "version").empty()) return bad_request("missing 'version'");
            (*d)["current_version"] = c.body["version"];
            return json_reply(200, {{"task_id", task_id()}});
        });
    });
    add_route("GET", "/auth/modules/versions", [this](Call& c) {
        return with_world([&](Json& w) {
            return json_reply(200, {{"module", c.query.count("module") ? c.query["module"] : ""},
                                    {"versions", w["module_versions"]}});
        });
    });
    add_route("GET", "/auth/node-configurations", [this](Call&) {
        return with_world([](Json& w) {
            return json_reply(200, {{"node_configurations", w["node_configurations"]}});
        });
    });
    add_route("POST", "/auth/node-configurations", [this](Call& c) {
        return with_world([&](Json& w) {
            if (!c.body.is_object()) return bad_request("body must be an object");
            // The whole body is stored as the configuration, and any id it carries is replaced by
            // a generated one.
            Json config = c.body;
            config["id"] = fmt::format("cfg-{}", random_hex(3));
            w["node_configurations"].push_back(config);
            return json_reply(200, config);
        });
    });
    // Removes the node configuration whose id matches the path parameter.
    delete_route("/auth/node-configurations/{}", "node_configurations", "id", "configuration");
    // Backups and disks are deleted by id alone, wherever they belong.
    for (const auto& [path, list, key] :
         {std::tuple{"/auth/backups/{}", "backups", "backup_id"},
          std::tuple{"/auth/managed-disks/{}", "managed_disks", "disk_id"}}) {
        // Only deployments whose details have been copied by details() are searched; one that was
        // never read holds none here.
        add_route("DELETE", path,
                  [this, list = std::string(list), key = std::string(key)](Call& c) {
                      return with_world([&](Json& w) {
                          bool found = false;
                          for (auto& [id, d] : w["details_by_deployment"].items()) {
                              (void)id;
                              // erase_by is evaluated before found, so matches are removed from
                              // every deployment even after an earlier hit.
                              found = erase_by(d[list], key.c_str(), c.params[0]) || found;
                          }
                          // The not-found message names the list, for example "backups".
                          return found ? ok() : not_found(list);
                      });
                  });
    }
}

}  // namespace ordyn_testing::fake_velk
