#pragma once
// A test suite over the files a fixture script writes: the script runs once for the suite
// into a temporary folder, each test runs in the UTF-8 code page and stops at once, with the
// script's output, when the script failed.
#include "metadata/UFactory.h"
#include "platform/CodePage.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

// What `cmd` printed on its standard output.
inline std::string RunCommand(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// `Script`: the script's path; it is given the folder to write into.
template <const char* Script> class TScriptFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<TempDir>();
        log = RunCommand(std::string("bash '") + Script + "' '" + dir->path() + "' 2>&1; echo rc=$?");
    }
    static void TearDownTestSuite() { dir.reset(); }
    void SetUp() override {
        plat::SetAnsiCodePage(plat::CP_UTF8);
        ASSERT_NE(log.find("rc=0"), std::string::npos) << log;
    }
    void TearDown() override { plat::DetectAnsiCodePage(); }

    // The song record the factory's reader fills from the file `name`.
    static TTagItem read(const std::string& name) {
        TTagItem item;
        item.FileName = *dir / name;
        const std::unique_ptr<TTag> tag = TFactory::CreatTag(item);
        EXPECT_TRUE(tag);
        if (tag) {
            EXPECT_TRUE(tag->Read(item));
        }
        return item;
    }

    static inline std::unique_ptr<TempDir> dir;
    static inline std::string log;
};
