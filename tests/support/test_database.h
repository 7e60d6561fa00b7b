#pragma once
// The throw-away MariaDB server that scripts/with-test-database.sh starts, as
// its environment names it; an empty host when the tests run without it.

#include <cstdlib>
#include <string>

#include "customblocks/database.h"

namespace voxmire::testing {

inline customblocks::DatabaseSettings TestDatabaseSettings() {
    const auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    customblocks::DatabaseSettings s;
    s.host = env("VOXMIRE_TEST_DB_HOST");
    s.port = std::atoi(env("VOXMIRE_TEST_DB_PORT").c_str());
    s.name = env("VOXMIRE_TEST_DB_NAME");
    s.user = env("VOXMIRE_TEST_DB_USER");
    s.password = env("VOXMIRE_TEST_DB_PASSWORD");
    return s;
}

}  // namespace voxmire::testing
