// SPDX-License-Identifier: GPL-3.0-or-later
// What lets several collectors share one database: each row names its collector, an older
// SQLite file gains that column, a PostgreSQL URI's password never shows in a message, and
// the writer comes back by itself to a database that was lost.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "collector/CommitQueue.h"
#include "collector/DatabaseUri.h"
#include "collector/LibraryStore.h"
#include "collector/SqliteResultStore.h"
#include "tests/common/TempDir.h"

namespace {

NewResult From(const std::string& collector, const std::string& user) {
    NewResult result;
    result.ReceivedMs = 1747206000000;
    result.Station = "127.0.0.3";
    result.Group = "9";
    result.User = user;
    result.Res = 10000;
    result.Mark = 4;
    result.Raw = "group=9";
    result.Collector = collector;
    return result;
}

std::vector<std::string> Users(const std::vector<StoredResult>& rows) {
    std::vector<std::string> users;
    for (const StoredResult& row : rows) {
        users.push_back(row.User + "@" + row.Collector);
    }
    return users;
}

TEST(SharedDatabase, OlderSqliteFileGainsTheCollectorColumn) {
    TempDir dir;
    const auto file = dir.Path / "results.sqlite";
    {
        SqliteDatabase old(file, true);
        ASSERT_TRUE(old.Execute(
            "CREATE TABLE results(id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL, "
            "received_utc TEXT NOT NULL, received_local TEXT NOT NULL, local_date TEXT NOT NULL, "
            "station TEXT NOT NULL, grp TEXT NOT NULL, user TEXT NOT NULL, res INTEGER NOT NULL, "
            "mark INTEGER NOT NULL, raw_query BLOB NOT NULL, source TEXT NOT NULL, test TEXT, "
            "import_key TEXT UNIQUE);"
            "INSERT INTO results VALUES(1, 0, 'u', '2020-01-01T00:00:00+00:00', '2020-01-01', "
            "'127.0.0.7', '9', 'old', 1, 5, '', 'http', NULL, NULL);"
            "PRAGMA user_version = 1;"));
    }
    std::string error;
    for (int opening = 0; opening < 2; ++opening) {  // the second opening migrates nothing
        auto store = SqliteResultStore::OpenWriter(file, error);
        ASSERT_TRUE(store) << error;
        EXPECT_EQ(store->Database().QueryInt("PRAGMA user_version"), 3);
        if (opening == 0) {
            ASSERT_TRUE(store->Append({From("A", "a1"), From("B", "b1"), From("A", "a2")}));
        }
    }
    auto store = SqliteResultStore::OpenReader(file, error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->Collectors(), (std::vector<std::string>{"A", "B"}));
    const struct {
        std::string Collector;
        std::vector<std::string> Users;
    } cases[] = {
        {"", {"old@", "a1@A", "b1@B", "a2@A"}},
        {"A", {"a1@A", "a2@A"}},
        {"B", {"b1@B"}},
        {"C", {}},
    };
    for (const auto& c : cases) {
        ResultFilter filter;
        filter.Collector = c.Collector;
        EXPECT_EQ(Users(store->Query(filter)), c.Users) << c.Collector;
        filter.InIdOrder = true;
        filter.Date = "2025-05-14";
        auto dated = c.Users;
        std::erase(dated, "old@");
        EXPECT_EQ(Users(store->Query(filter)), dated) << c.Collector;
    }
}

TEST(SharedDatabase, DatabaseChoiceFollowsTheName) {
    const struct {
        const char* Database;
        bool Postgres;
    } cases[] = {
        {"postgresql://tezra@127.0.0.1:5432/results", true},
        {"postgres://127.0.0.1/results", true},
        {"results.sqlite", false},
        {"/var/lib/tezra/postgresql://x", false},
        {"postgresql:/missing-slash", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPostgresUri(c.Database), c.Postgres) << c.Database;
    }
    // A file opens as SQLite through the same door, with the library beside it.
    TempDir dir;
    const std::string file = (dir.Path / "r.sqlite").string();
    std::string error;
    EXPECT_TRUE(OpenResultStore(file, true, error)) << error;
    auto library = OpenLibraryStore(file, "test", error);
    ASSERT_TRUE(library) << error;
    EXPECT_FALSE(library->ChangeCount().has_value());
}

TEST(SharedDatabase, UriPasswordIsFoundAndRemoved) {
    const struct {
        const char* Uri;
        const char* Password;
        const char* Without;
    } cases[] = {
        {"postgresql://tezra:S3cret@127.0.0.1:5432/db", "S3cret",
         "postgresql://tezra@127.0.0.1:5432/db"},
        {"postgresql://tezra:p%40ss%2Fw@127.0.0.1/db", "p@ss/w",
         "postgresql://tezra@127.0.0.1/db"},
        {"postgres://tezra@127.0.0.1/db?password=Qw%26e&sslmode=disable", "Qw&e",
         "postgres://tezra@127.0.0.1/db?password=***&sslmode=disable"},
        {"postgresql://tezra@127.0.0.1/db", "", "postgresql://tezra@127.0.0.1/db"},
        {"postgresql://127.0.0.1:5432/db", "", "postgresql://127.0.0.1:5432/db"},
        {"postgresql:///db?host=/run/postgresql", "", "postgresql:///db?host=/run/postgresql"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UriPassword(c.Uri), c.Password) << c.Uri;
        EXPECT_EQ(UriWithoutPassword(c.Uri), c.Without) << c.Uri;
    }
}

TEST(SharedDatabase, MessagesNeverCarryThePassword) {
    const std::string uri = "postgresql://tezra:Top%2BSecret@127.0.0.1:5432/db";
    const struct {
        std::string Text;
        std::string Expected;
    } cases[] = {
        {"connection to " + uri + " failed",
         "connection to postgresql://tezra@127.0.0.1:5432/db failed"},
        {"password Top+Secret was refused", "password *** was refused"},
        {"password Top%2BSecret was refused", "password *** was refused"},
        {"conninfo: host=127.0.0.1 password=Top+Secret user=tezra",
         "conninfo: host=127.0.0.1 password=*** user=tezra"},
        {"nothing secret here", "nothing secret here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RedactPassword(c.Text, uri), c.Expected) << c.Text;
    }
    // A server that cannot be reached: the error names where, never the password, and comes
    // quickly (a closed port on loopback).
    for (const bool writer : {true, false}) {
        std::string error;
        EXPECT_FALSE(
            OpenResultStore("postgresql://tezra:Top%2BSecret@127.0.0.1:1/db", writer, error));
        EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
        EXPECT_EQ(error.find("Top"), std::string::npos) << error;
        EXPECT_EQ(error.find("Secret"), std::string::npos) << error;
        EXPECT_FALSE(
            OpenLibraryStore("postgres://u@127.0.0.1:1/db?password=Top%2BSecret", "t", error));
        EXPECT_EQ(error.find("Secret"), std::string::npos) << error;
    }
}

// A store whose database is lost until the third attempt to reach it.
class LostStore : public SqliteResultStore {
public:
    static std::unique_ptr<LostStore> Open(const std::filesystem::path& file) {
        std::string error;
        if (!SqliteResultStore::OpenWriter(file, error)) {
            return nullptr;
        }
        return std::unique_ptr<LostStore>(new LostStore(file));
    }
    bool Reachable() const override { return attempts_.load() >= 3; }
    bool Reconnect() override { return ++attempts_ >= 3; }
    bool Append(const std::vector<NewResult>& results) override {
        return Reachable() && SqliteResultStore::Append(results);
    }
    int Attempts() const { return attempts_.load(); }

private:
    explicit LostStore(const std::filesystem::path& file) : SqliteResultStore(file) {}
    std::atomic<int> attempts_{0};
};

TEST(SharedDatabase, WriterReachesALostDatabaseAgainWithoutResults) {
    TempDir dir;
    auto store = LostStore::Open(dir.Path / "r.sqlite");
    ASSERT_TRUE(store);
    std::atomic<int> answered{0};
    std::atomic<bool> stored{false};
    {
        CommitQueue queue(*store);
        // Nothing is sent: the queue tries the database by itself until it is back.
        for (int wait = 0; wait < 100 && !store->Reachable(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(store->Reachable());
        EXPECT_EQ(store->Attempts(), 3);  // and stops trying once it is
        queue.Push(From("A", "late"), [&](bool committed) {
            stored = committed;
            ++answered;
        });
    }
    EXPECT_EQ(answered.load(), 1);
    EXPECT_TRUE(stored.load());
    EXPECT_EQ(Users(store->Query({})), std::vector<std::string>{"late@A"});
}

}  // namespace
