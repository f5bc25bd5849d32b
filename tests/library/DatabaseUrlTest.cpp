// Naming the library's database server: the URLs a user types or library.conf holds, what
// libpq is handed for them, and the ones refused with the reason (a password above all).
#include "library/DatabaseUrl.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quello {
namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

TEST(DatabaseUrl, ReadsWhatLibpqNeedsAndRefusesPasswords) {
    const std::string app = "application_name";
    struct Case {
        const char* text;
        Parameters parameters; // empty: refused
        const char* shown;     // ToString(), or the error's end when refused
    };
    const Case cases[] = {
        {"postgresql://ann@nas.local/dashcams",
         {{"host", "nas.local"}, {"user", "ann"}, {"dbname", "dashcams"}, {app, "quello"}},
         "postgresql://ann@nas.local/dashcams"},
        {"postgres://taxi%20firm@10.0.0.5:6432/fleet?sslmode=verify-full",
         {{"host", "10.0.0.5"},
          {"port", "6432"},
          {"user", "taxi firm"},
          {"dbname", "fleet"},
          {"sslmode", "verify-full"},
          {app, "quello"}},
         "postgresql://taxi%20firm@10.0.0.5:6432/fleet?sslmode=verify-full"},
        {"postgresql://ann@[::1]:5433/cars",
         {{"host", "::1"}, {"port", "5433"}, {"user", "ann"}, {"dbname", "cars"}, {app, "quello"}},
         "postgresql://ann@[::1]:5433/cars"},
        // The local socket: no host, or its folder.
        {"postgresql://ann@/cars",
         {{"user", "ann"}, {"dbname", "cars"}, {app, "quello"}},
         "postgresql://ann@/cars"},
        {"postgresql:///cars?host=%2Ftmp%2Fpg",
         {{"host", "/tmp/pg"}, {"dbname", "cars"}, {app, "quello"}},
         "postgresql:///cars?host=%2Ftmp%2Fpg"},
        {"postgresql://ann:secret@nas/cars", {}, "put it in ~/.pgpass or PGPASSWORD"},
        {"postgresql://ann@nas/cars?password=secret", {}, "put it in ~/.pgpass or PGPASSWORD"},
        {"mysql://ann@nas/cars", {}, "it must start with postgresql://"},
        {"postgresql://ann@nas", {}, "it names no database (…/DBNAME)"},
        {"postgresql://ann@nas/", {}, "missing or not one name"},
        {"postgresql://ann@nas/a/b", {}, "missing or not one name"},
        {"postgresql://ann@nas:0/cars", {}, "a number from 1 to 65535"},
        {"postgresql://ann@nas:65536/cars", {}, "a number from 1 to 65535"},
        {"postgresql://ann@nas:54x/cars", {}, "a number from 1 to 65535"},
        {"postgresql://ann@nas:/cars", {}, "the port after ':' is missing"},
        {"postgresql://ann@[::1/cars", {}, "needs its closing ']'"},
        {"postgresql://@nas/cars", {}, "empty or badly escaped"},
        {"postgresql://an%0@nas/cars", {}, "empty or badly escaped"},
        {"postgresql://ann@nas/ca%00rs", {}, "missing or not one name"},
        {"postgresql://ann@nas/cars?sslmode=maybe", {}, "verify-ca or verify-full"},
        {"postgresql://ann@nas/cars?timeout=3", {}, "(only sslmode and a socket folder as host)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto url = DatabaseUrl::Parse(c.text, error);
        if (c.parameters.empty()) {
            EXPECT_FALSE(url);
            EXPECT_TRUE(error.ends_with(c.shown)) << error;
            continue;
        }
        ASSERT_TRUE(url) << error;
        EXPECT_EQ(url->ConnectionParameters(), c.parameters);
        EXPECT_EQ(url->ToString(), c.shown);
        EXPECT_EQ(DatabaseUrl::Parse(url->ToString(), error)->ToString(), c.shown);
    }
}

TEST(DatabaseUrl, LibraryConfNamesTheServerOrNothing) {
    struct Case {
        const char* conf; // null: no library.conf
        const char* database;
        const char* error; // the error's end; "" when none
    };
    const Case cases[] = {
        {nullptr, "", ""},
        {"# the family's cars\n\n", "", ""},
        {"# shared\ndatabase = postgresql://ann@nas/cars\n", "postgresql://ann@nas/cars", ""},
        {"  database=postgres://ann@nas/cars?sslmode=require  \n",
         "postgresql://ann@nas/cars?sslmode=require", ""},
        {"database = postgresql://ann:pw@nas/cars\n", "", "put it in ~/.pgpass or PGPASSWORD"},
        {"password = secret\n", "", "line 1: only 'database = postgresql://…' belongs here"},
        {"database = postgresql://a@x/c\ndatabase = postgresql://b@y/d\n", "",
         "line 2: a second database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf ? c.conf : "(none)");
        test::TempDir dir;
        if (c.conf)
            std::ofstream(dir.path() + "/library.conf") << c.conf;
        std::string error;
        const auto url = ReadLibraryConf(dir.path(), error);
        EXPECT_EQ(url ? url->ToString() : "", c.database);
        EXPECT_TRUE(error.ends_with(c.error)) << error;
        EXPECT_EQ(error.empty(), std::string(c.error).empty());
    }
}

} // namespace
} // namespace quello
