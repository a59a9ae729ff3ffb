#include "model/shared_records.hpp"

#include <fmt/format.h>

namespace ordyn_gui::app {
namespace {

// A text value in double quotes with quotes, backslashes and control
// characters escaped, so that no two different texts give the same key.
std::string quoted(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", u);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

struct KeyOf {
    std::string operator()(const screen::Login&) const { return "Login"; }
    std::string operator()(const screen::AccountStatus& s) const {
        const std::string email = s.email ? "Some(" + quoted(*s.email) + ")" : "None";
        return fmt::format("AccountStatus {{ title: {}, message: {}, email: {} }}", quoted(s.title),
                           quoted(s.message), email);
    }
    std::string operator()(const screen::VelkServers&) const { return "VelkServers"; }
    std::string operator()(const screen::Deployments&) const { return "Deployments"; }
    std::string operator()(const screen::ProviderKeys&) const { return "ProviderKeys"; }
    std::string operator()(const screen::Agents&) const { return "Agents"; }
    std::string operator()(const screen::Chat&) const { return "Chat"; }
};

}  // namespace

std::string screen_key(const Screen& screen) {
    return std::visit(KeyOf{}, screen);
}

}  // namespace ordyn_gui::app
