#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "shell/grant_table.hpp"

namespace orvi::shell::services {
// One allowed URL family of the grant table. `port`: "" for the scheme's default port only,
// "*" for any; `path`: a prefix the path must start with, here also after percent-decoding.
using ScopeRule = UrlScope;

// The URL is parsed by libcurl; hosts compare exactly (no case folding, no trailing dot), user
// info is refused. The answer is the normalised URL (fragment dropped) that is then
// requested, so what was checked is what is sent. A refusal's text names the URL.
expected<std::string, std::string> check_url_scope(std::string_view url,
                                                   const std::vector<ScopeRule>& rules);

// The updater's rule: HTTPS only, any host, no user info.
expected<std::string, std::string> check_https_only(std::string_view url);
}  // namespace orvi::shell::services
