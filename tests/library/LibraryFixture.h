#pragma once
// A program folder and one fixed drive C: in a temporary folder, with a real
// library database opened in it. Tests put audio files under Drive().
#include "../common/TempDir.h"
#include "core/UCommon.h"
#include "library/UDB.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "tests/library/LibraryQueries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class LibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::SetAnsiCodePage(plat::CP_UTF8);
        std::filesystem::create_directories(Tmp / "app");
        std::filesystem::create_directories(Tmp / "C");
        SetAppPath(Tmp / "app");
        plat::TDrive c;
        c.Letter = 'C';
        c.NativeRoot = Tmp / "C";
        c.Type = plat::DRIVE_FIXED;
        c.Configured = true;
        plat::SetDriveTable({c});
        AudioEvents = &Events;
        Events.Add([this](int32_t id, uint8_t kind) { Received.emplace_back(id, kind); });
        ASSERT_TRUE(DB_OpenLibrary());
        DB_RegisterMedia();
    }
    void TearDown() override {
        DB_CloseLibrary();
        AudioEvents = nullptr;
        plat::SetDriveTable({});
        plat::SetAnsiCodePage(plat::CP_UTF8);
    }

    // Native folder of drive C:.
    std::string Drive() const { return Tmp / "C"; }
    std::string Log() const { return Tmp.read("app/log.txt"); }

    static int Count(const std::string& table) { return CountRows(table); }

    TempDir Tmp;
    TAudioEventList Events;
    std::vector<std::pair<int32_t, uint8_t>> Received;
};
