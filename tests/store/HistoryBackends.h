#pragma once

// The history tests run on both stores: an SQLite file in a temporary folder and a fresh
// database on the test program's throwaway PostgreSQL server.

#include "PostgresServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace veltrane {

enum class Backend { Sqlite, Postgres };

inline std::string BackendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

class HistoryBackendTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("veltrane-history-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        location_ = GetParam() == Backend::Sqlite ? (folder_ / "history.sqlite").string()
                                                  : PostgresServer::Shared().NewDatabase();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    std::string location_;

private:
    static inline int count_ = 0;
};

} // namespace veltrane
