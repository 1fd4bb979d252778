// Shared set-up for the state tests: a fresh settings store in a temporary folder, and a
// temporary resource folder into which a test writes its own chapter files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/FileUtils.h"
#include "engine/SettingsStore.h"
#include "game/app/GameApplication.h"

class FreshStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameApplication::resetSingletons();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root =
            std::filesystem::temp_directory_path() / ("glimzo_state_" + std::string(info->test_suite_name()) +
                                                      "_" + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "res" / "level");
        savedResources = engine::FileUtils::getInstance().resourceDir();
        engine::FileUtils::getInstance().setWritableDir((root / "data").string() + "/");
        engine::FileUtils::getInstance().setResourceDir((root / "res").string() + "/");
        ASSERT_TRUE(engine::SettingsStore::getInstance().open((root / "data" / "settings.db").string()));
    }

    void TearDown() override {
        engine::SettingsStore::getInstance().close();
        engine::FileUtils::getInstance().setResourceDir(savedResources);
        std::filesystem::remove_all(root);
    }

    // Writes `text` as the resource file `name` (relative to the resource folder).
    void writeResource(const std::string& name, const std::string& text) {
        std::ofstream(root / "res" / name, std::ios::binary) << text;
    }

    engine::SettingsStore& store() { return engine::SettingsStore::getInstance(); }

    std::filesystem::path root;
    std::string savedResources;
};
