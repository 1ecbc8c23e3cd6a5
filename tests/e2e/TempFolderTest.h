#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

// A fresh folder under /tmp for each test (`dir`), removed with everything in it afterwards.
class TempFolderTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char buf[] = "/tmp/vorlen-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        dir = buf;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};
